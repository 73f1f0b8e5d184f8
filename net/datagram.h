// The window's UDP component: holds a socket bound to 0.0.0.0:19730 from
// the moment the window loads, broadcasts the wake packet, and reads and
// drops whatever arrives. Free of GUI code: the readiness watch that runs
// the receive path on the GUI thread is handed in by the shell.
#ifndef QITONG_NET_DATAGRAM_H_
#define QITONG_NET_DATAGRAM_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "net/socket_ops.h"
#include "net/window_port.h"

namespace qitong::net {

// Watches one socket for readability while it lives; destroying it stops
// the watch. Made by the shell (QSocketNotifier, WSAAsyncSelect, ...).
class ReadinessWatch {
 public:
  virtual ~ReadinessWatch() = default;
};

using WatchFactory = std::function<std::unique_ptr<ReadinessWatch>(
    NativeSocket socket, std::function<void()> on_readable)>;

class Datagram {
 public:
  static constexpr int kDefaultLocalPort = kWindowPort;

  // Starts the socket library and opens the socket. A failed open is not
  // reported: the component then has no socket and every send fails.
  explicit Datagram(WatchFactory watch_factory = {},
                    int local_port = kDefaultLocalPort);
  ~Datagram();
  Datagram(const Datagram&) = delete;
  Datagram& operator=(const Datagram&) = delete;

  // An empty target means the limited broadcast 255.255.255.255. A port
  // below 1 is raised to 1. True only when the whole datagram went out.
  // After every send that reached sendto() the socket is reopened.
  bool SendDatagram(std::string_view target_address, int port,
                    std::string_view data);

  // Receive path: reads one pending datagram and raises DatagramArrived.
  void OnReadable();

  void set_datagram_arrived(std::function<void(std::string_view)> handler) {
    datagram_arrived_ = std::move(handler);
  }

  bool has_socket() const { return socket_.valid(); }
  NativeSocket native_socket() const { return socket_.get(); }
  int local_port() const { return local_port_; }

 private:
  void OpenSocket();
  void CloseSocket();

  WatchFactory watch_factory_;
  int local_port_;
  bool library_started_ = false;
  SocketHandle socket_;
  // Declared after the socket so that it is destroyed before it.
  std::unique_ptr<ReadinessWatch> watch_;
  std::function<void(std::string_view)> datagram_arrived_;
};

}  // namespace qitong::net

#endif  // QITONG_NET_DATAGRAM_H_
