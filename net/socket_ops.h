// The few socket calls the datagram component makes, one implementation per
// platform (POSIX here, Windows Sockets beside it). Keeps the component's
// logic identical on both.
#ifndef QITONG_NET_SOCKET_OPS_H_
#define QITONG_NET_SOCKET_OPS_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qitong::net {

#if defined(_WIN32)
using NativeSocket = std::uintptr_t;  // SOCKET
inline constexpr NativeSocket kInvalidSocket = ~NativeSocket{0};
#else
using NativeSocket = int;
inline constexpr NativeSocket kInvalidSocket = -1;
#endif

// Owns one socket; closes it in exactly one place. Move-only.
class SocketHandle {
 public:
  SocketHandle() = default;
  explicit SocketHandle(NativeSocket socket) : socket_(socket) {}
  ~SocketHandle() { reset(); }
  SocketHandle(SocketHandle&& other) noexcept : socket_(other.release()) {}
  SocketHandle& operator=(SocketHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  SocketHandle(const SocketHandle&) = delete;
  SocketHandle& operator=(const SocketHandle&) = delete;

  NativeSocket get() const { return socket_; }
  bool valid() const { return socket_ != kInvalidSocket; }
  explicit operator bool() const { return valid(); }
  NativeSocket release() {
    const NativeSocket socket = socket_;
    socket_ = kInvalidSocket;
    return socket;
  }
  void reset(NativeSocket socket = kInvalidSocket);

 private:
  NativeSocket socket_ = kInvalidSocket;
};

// Windows Sockets start-up (version 1.1) and shutdown; nothing on POSIX.
bool StartSocketLibrary();
void StopSocketLibrary();

// A new IPv4 UDP socket bound to 0.0.0.0:port, close-on-exec, with no other
// option set (no address reuse, broadcast off). Invalid on any failure.
SocketHandle OpenBoundUdpSocket(std::uint16_t port);

// SO_BROADCAST = 1 at SOL_SOCKET.
bool EnableBroadcast(NativeSocket socket);

// One sendto() with flags 0 to the IPv4 address (host byte order) and port.
// Returns the count sent, or -1 on error.
std::int64_t SendTo(NativeSocket socket, std::uint32_t address,
                    std::uint16_t port, std::string_view data);

// Bytes pending in the next datagram (FIONREAD), or -1 on failure.
std::int64_t PendingBytes(NativeSocket socket);

// Reads one datagram (sender not requested). Count read, or -1 on error.
std::int64_t ReceiveOne(NativeSocket socket, char* buffer, std::size_t size);

}  // namespace qitong::net

#endif  // QITONG_NET_SOCKET_OPS_H_
