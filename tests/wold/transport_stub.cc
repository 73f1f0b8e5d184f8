// The transport with a stand-in service, for transport_e2e.sh: what the
// transport hands over comes back as JSON, so that a test sees what went
// in, and event streams carry what a test asks for.
//
//   wold_transport_stub ADDRESS:PORT [CERTIFICATE KEY]
//
// Routes: /echo (the request as the service got it), /delay?ms=N (the
// answer N ms later), /counts (the server's counts and the open
// subscriptions), POST /emit?count=N&pad=BYTES (events to every stream), POST
// /end (a {"type":"bye"} to every stream, then the service ends them), GET
// /api/v1/events (a stream that starts with {"type":"hello"}; with
// ?refuse, a 401); anything else 404.
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstdio>
#include <iostream>
#include <list>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "wold/server/server.h"

namespace {

namespace net = boost::asio;
using qitong::wold::EventSink;
using qitong::wold::HttpRequest;
using qitong::wold::HttpResponse;
using qitong::wold::Reply;
using qitong::wold::Server;
using qitong::wold::StreamEnd;
using qitong::wold::Subscription;

HttpResponse Json(int status, const nlohmann::json& body) {
  HttpResponse response;
  response.status = status;
  response.headers.emplace_back("Content-Type", "application/json");
  response.body = body.dump() + "\n";
  return response;
}

// The number after `key` in `target`, or `otherwise`.
long Number(const std::string& target, const std::string& key, long otherwise) {
  const auto at = target.find(key);
  return at == std::string::npos ? otherwise
                                 : std::stol(target.substr(at + key.size()));
}

class StubService : public qitong::wold::Service {
 public:
  explicit StubService(net::io_context& io) : io_(io) {}
  void set_server(Server* server) { server_ = server; }

  void Handle(const HttpRequest& request, Reply reply) override {
    const std::string path = request.target.substr(0, request.target.find('?'));
    if (path == "/echo") {
      nlohmann::json headers = nlohmann::json::array();
      for (const auto& [name, value] : request.headers) {
        headers.push_back({name, value});
      }
      return reply(Json(200, {{"method", request.method},
                              {"target", request.target},
                              {"peer", request.peer},
                              {"tls", request.tls},
                              {"body", request.body},
                              {"headers", headers}}));
    }
    if (path == "/delay") {
      const long ms = Number(request.target, "ms=", 0);
      auto timer = std::make_shared<net::steady_timer>(io_);
      timer->expires_after(std::chrono::milliseconds(ms));
      timer->async_wait([timer, reply, ms](boost::system::error_code) {
        reply(Json(200, {{"delayed_ms", ms}}));
      });
      return;
    }
    if (path == "/counts") {
      const auto counts = server_->counts();
      return reply(Json(200, {{"open", counts.open},
                              {"refused", counts.refused},
                              {"streams", counts.streams},
                              {"subscriptions", sinks_.size()}}));
    }
    if (path == "/emit" && request.method == "POST") {
      // ?count=N&pad=BYTES: N events, each padded with BYTES more.
      const long count = Number(request.target, "count=", 1);
      const long pad = Number(request.target, "pad=", 0);
      for (long i = 0; i < count; ++i) {
        ++emitted_;
        nlohmann::json event{{"type", "tick"}, {"n", emitted_}};
        if (pad > 0) {
          event["pad"] = std::string(static_cast<std::size_t>(pad), 'x');
        }
        const std::string text = event.dump();
        // A copy: a sink may end a subscription meanwhile.
        for (const auto& stream : Sinks(sinks_)) stream->sink(text);
      }
      return reply(Json(200, {{"subscriptions", sinks_.size()}}));
    }
    if (path == "/end" && request.method == "POST") {
      const std::string bye = nlohmann::json{{"type", "bye"}}.dump();
      for (const auto& stream : Sinks(sinks_)) {
        stream->sink(bye);
        stream->end();
      }
      return reply(Json(200, {{"ended", sinks_.size()}}));
    }
    HttpResponse missing = Json(404, {{"error", "no such route"}});
    reply(std::move(missing));
  }

  std::unique_ptr<Subscription> Subscribe(const HttpRequest& request,
                                          EventSink sink, StreamEnd end,
                                          HttpResponse* refusal) override {
    if (request.target.find("refuse") != std::string::npos) {
      *refusal = Json(401, {{"error", "no credentials"}});
      refusal->headers.emplace_back("WWW-Authenticate", "Bearer");
      return nullptr;
    }
    sink(nlohmann::json{{"type", "hello"}}.dump());
    sinks_.push_back(
        std::make_shared<Stream>(Stream{std::move(sink), std::move(end)}));
    return std::make_unique<Handle_>(this, std::prev(sinks_.end()));
  }

 private:
  struct Stream {
    EventSink sink;
    StreamEnd end;
  };
  using Sinks = std::list<std::shared_ptr<Stream>>;
  class Handle_ : public Subscription {
   public:
    Handle_(StubService* service, Sinks::iterator it)
        : service_(service), it_(it) {}
    ~Handle_() override { service_->sinks_.erase(it_); }

   private:
    StubService* service_;
    Sinks::iterator it_;
  };

  net::io_context& io_;
  Server* server_ = nullptr;
  Sinks sinks_;
  long emitted_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::cerr << "usage: " << argv[0] << " ADDRESS:PORT [CERTIFICATE KEY]\n";
    return 2;
  }
  auto endpoint = qitong::wold::ParseListenAddress(argv[1]);
  if (!endpoint) {
    std::cerr << endpoint.error() << "\n";
    return 2;
  }
  std::optional<qitong::wold::TlsFiles> tls;
  if (argc == 4) tls = qitong::wold::TlsFiles{argv[2], argv[3]};
  net::io_context io(1);
  StubService service(io);
  auto server =
      Server::Open(io, service, *endpoint, qitong::wold::ServerLimits{}, tls);
  if (!server) {
    std::cerr << server.error() << "\n";
    return 1;
  }
  service.set_server(server->get());
  (*server)->Start();
  net::signal_set signals(io, SIGINT, SIGTERM);
  signals.async_wait([&](boost::system::error_code, int) {
    (*server)->Stop();
    io.stop();
  });
  std::cout << "listening on " << (*server)->local_endpoint().port()
            << std::endl;
  io.run();
  return 0;
}
