// What the HTTP transport hands the service and gets back. The service
// (every route, who may do what, the wakes and the states) knows nothing
// of sockets; the transport (connections, limits, TLS, event streams on
// the wire) knows nothing of hosts or tokens. Everything here runs on the
// transport's one event-loop thread: the service calls back on it too.
#ifndef QITONG_WOLD_CORE_SERVICE_H_
#define QITONG_WOLD_CORE_SERVICE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qitong::wold {

struct HttpRequest {
  std::string method;  // as sent: "GET", "POST", "DELETE"...
  std::string target;  // path and query as sent: "/api/v1/hosts/pc/wake"
  // Field names in lower case, values as sent, in order.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // whole; the transport refused larger ones already
  std::string peer;  // the connection's own address ("192.0.2.7", "::1")
  bool tls = false;  // came over TLS
};

struct HttpResponse {
  int status = 200;
  // Content-Type, Retry-After, WWW-Authenticate, Set-Cookie... The
  // transport adds the headers every response carries itself.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

using Reply = std::function<void(HttpResponse)>;

// An open event stream's end in the service: each call is one event's
// JSON object, for the transport to frame as "data: ...\n\n".
using EventSink = std::function<void(std::string json)>;
// Called once when the service ends a stream itself (its token removed):
// the transport then ends the response and closes the connection. Not
// called when the transport drops the subscription.
using StreamEnd = std::function<void()>;

// Dropping it ends the stream's subscription.
class Subscription {
 public:
  virtual ~Subscription() = default;
};

class Service {
 public:
  virtual ~Service() = default;
  // Every request but the event stream's. `reply` is called exactly once,
  // at once or later (a wake that waits for its host).
  virtual void Handle(const HttpRequest& request, Reply reply) = 0;
  // GET /api/v1/events. Refused (401, 403...): `refusal` is set and the
  // subscription is null; the transport sends the refusal and closes.
  virtual std::unique_ptr<Subscription> Subscribe(const HttpRequest& request,
                                                  EventSink sink,
                                                  StreamEnd on_end,
                                                  HttpResponse* refusal) = 0;
};

}  // namespace qitong::wold

#endif  // QITONG_WOLD_CORE_SERVICE_H_
