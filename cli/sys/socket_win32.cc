// The socket calls of socket.h on Windows Sockets 2.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
// clang-format on

#include "cli/sys/socket.h"
#include "cli/sys/win32_support.h"

namespace qitong::cli::sys {

SocketHandle OpenSocket(int family, int type) {
  if (!SocketsStarted()) return SocketHandle();
  const int protocol = type == SOCK_STREAM ? IPPROTO_TCP : IPPROTO_UDP;
  return SocketHandle(::WSASocketW(family, type, protocol, nullptr, 0,
                                   WSA_FLAG_NO_HANDLE_INHERIT));
}

std::string LastSocketError() {
  if (!SocketsStarted()) return "cannot start Windows Sockets 2.2";
  return ErrorText(::WSAGetLastError());
}

bool SetIntOption(const SocketHandle& socket, int level, int name, int value) {
  return ::setsockopt(socket.get(), level, name,
                      reinterpret_cast<const char*>(&value),
                      sizeof(value)) == 0;
}

// Through an adapter, its own address is the source, and IP_UNICAST_IF
// keeps the limited broadcast on that adapter too (it takes the index in
// network order). IPv6 names its interface by IPV6_MULTICAST_IF alone.
Result<void> TieToInterface(const SocketHandle& socket, int family,
                            const Interface& chosen, SocketAddress& local) {
  if (family != AF_INET) return {};
  if (chosen.address) {
    reinterpret_cast<sockaddr_in*>(&local.storage)->sin_addr.s_addr =
        htonl(*chosen.address);
  }
  if (!SetIntOption(socket, IPPROTO_IP, IP_UNICAST_IF,
                    static_cast<int>(htonl(chosen.index)))) {
    return Fail("cannot send through " + chosen.name +
                " (IP_UNICAST_IF): " + LastSocketError());
  }
  return {};
}

bool Bind(const SocketHandle& socket, const SocketAddress& local) {
  return ::bind(socket.get(), local.get(), static_cast<int>(local.length)) == 0;
}

bool Connect(const SocketHandle& socket, const SocketAddress& remote) {
  return ::connect(socket.get(), remote.get(),
                   static_cast<int>(remote.length)) == 0;
}

std::optional<SocketAddress> LocalAddress(const SocketHandle& socket) {
  SocketAddress local;
  int length = sizeof(local.storage);
  if (::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&local.storage),
                    &length) != 0) {
    return std::nullopt;
  }
  local.length = static_cast<std::size_t>(length);
  return local;
}

Result<void> SendWhole(const SocketHandle& socket, const SocketAddress& to,
                       std::string_view bytes) {
  const int sent =
      ::sendto(socket.get(), bytes.data(), static_cast<int>(bytes.size()), 0,
               to.get(), static_cast<int>(to.length));
  if (sent == SOCKET_ERROR) return Fail(LastSocketError());
  if (static_cast<std::size_t>(sent) != bytes.size()) {
    return Fail("only " + std::to_string(sent) + " of " +
                std::to_string(bytes.size()) + " bytes went out");
  }
  return {};
}

}  // namespace qitong::cli::sys
