// Windows Sockets 1.1 version of the component's socket calls.
#include <winsock2.h>  // also brings windows.h, in the order it needs

#include <climits>

#include "net/socket_address.h"
#include "net/socket_ops.h"

namespace qitong::net {

static_assert(sizeof(NativeSocket) == sizeof(SOCKET));

void SocketHandle::reset(NativeSocket socket) {
  if (socket_ != kInvalidSocket) ::closesocket(socket_);
  socket_ = socket;
}

bool StartSocketLibrary() {
  WSADATA data{};
  return ::WSAStartup(MAKEWORD(1, 1), &data) == 0;
}

void StopSocketLibrary() { ::WSACleanup(); }

SocketHandle OpenBoundUdpSocket(std::uint16_t port) {
  SocketHandle socket(::socket(AF_INET, SOCK_DGRAM, 0));
  if (!socket) return socket;
  // The counterpart of close-on-exec: no child process inherits the port.
  ::SetHandleInformation(reinterpret_cast<HANDLE>(socket.get()),
                         HANDLE_FLAG_INHERIT, 0);
  if (!BindToPort(socket.get(), port)) return SocketHandle();
  return socket;
}

bool EnableBroadcast(NativeSocket socket) {
  const BOOL on = TRUE;
  return ::setsockopt(socket, SOL_SOCKET, SO_BROADCAST,
                      reinterpret_cast<const char*>(&on), sizeof(on)) == 0;
}

std::int64_t SendTo(NativeSocket socket, std::uint32_t address,
                    std::uint16_t port, std::string_view data) {
  if (data.size() > static_cast<std::size_t>(INT_MAX)) return -1;
  const sockaddr_in target = Ipv4SocketAddress(address, port);
  const int sent =
      ::sendto(socket, data.data(), static_cast<int>(data.size()), 0,
               reinterpret_cast<const sockaddr*>(&target), sizeof(target));
  return sent == SOCKET_ERROR ? -1 : sent;
}

std::int64_t PendingBytes(NativeSocket socket) {
  u_long pending = 0;
  if (::ioctlsocket(socket, FIONREAD, &pending) != 0) return -1;
  return static_cast<std::int64_t>(pending);
}

// The socket is non-blocking once WSAAsyncSelect has registered it, so this
// never waits when called from a notification.
std::int64_t ReceiveOne(NativeSocket socket, char* buffer, std::size_t size) {
  if (size > static_cast<std::size_t>(INT_MAX)) size = INT_MAX;
  const int received =
      ::recvfrom(socket, buffer, static_cast<int>(size), 0, nullptr, nullptr);
  return received == SOCKET_ERROR ? -1 : received;
}

}  // namespace qitong::net
