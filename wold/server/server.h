// The wake service's HTTP/1.1 transport (Boost.Beast over Asio, TLS
// through OpenSSL): connections, the limits every request is held to, TLS,
// and event streams on the wire. Everything runs on the one thread that
// runs the io_context; the service is called, and calls back, on it.
#ifndef QITONG_WOLD_SERVER_SERVER_H_
#define QITONG_WOLD_SERVER_SERVER_H_

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "cli/util/result.h"
#include "wold/core/service.h"

namespace qitong::wold {

using std::chrono::milliseconds;

struct ServerLimits {
  // A request's line and header fields (431 beyond), its body (413).
  std::size_t header_bytes = 8 * 1024;
  std::size_t body_bytes = 4 * 1024;
  // To receive a whole request, from its first byte (from the connection's
  // start for the first one, the TLS handshake included): a client that
  // trickles a byte a second is dropped.
  milliseconds request_time{10'000};
  // Between the requests of a kept-alive connection.
  milliseconds idle_time{30'000};
  // For a client to take a response it asked for.
  milliseconds write_time{30'000};
  // Beyond them a new connection is closed at once, so that one address
  // cannot hold every connection.
  int connections = 512;
  int connections_per_address = 64;
  // An event stream's comment line, which also finds a client gone.
  milliseconds heartbeat{20'000};
  // Events not yet taken by a stream's client; beyond, it is dropped.
  std::size_t stream_backlog_bytes = 256 * 1024;
};

struct TlsFiles {
  std::string certificate;  // PEM, the chain
  std::string key;          // PEM
};

struct ServerCounts {
  int open = 0;               // connections now
  std::uint64_t refused = 0;  // closed at once: over a connection limit
  std::uint64_t streams = 0;  // event streams now
};

class Server {
 public:
  // Binds and listens on `endpoint`; accepts once Start is called. With
  // `tls`, every connection is TLS 1.2 or later.
  static cli::Result<std::unique_ptr<Server>> Open(
      boost::asio::io_context& io, Service& service,
      const boost::asio::ip::tcp::endpoint& endpoint,
      const ServerLimits& limits, const std::optional<TlsFiles>& tls);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  void Start();
  // Stops accepting and closes every connection, event streams included,
  // dropping their subscriptions at once.
  void Stop();
  boost::asio::ip::tcp::endpoint local_endpoint() const;
  ServerCounts counts() const;

  struct State;

 private:
  explicit Server(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

// "ADDRESS:PORT" or "[IPV6]:PORT", the port 0 to 65535 (0: any free one).
// Fails with one line naming `text`.
cli::Result<boost::asio::ip::tcp::endpoint> ParseListenAddress(
    const std::string& text);

}  // namespace qitong::wold

#endif  // QITONG_WOLD_SERVER_SERVER_H_
