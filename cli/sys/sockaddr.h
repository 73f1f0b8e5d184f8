// Socket addresses for both socket layers: where a wake datagram goes (an
// IPv4 address, or the IPv6 all-nodes group on one interface) and what a
// socket binds to.
#ifndef QITONG_CLI_SYS_SOCKADDR_H_
#define QITONG_CLI_SYS_SOCKADDR_H_

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <cstddef>
#include <cstdint>

namespace qitong::cli::sys {

struct SocketAddress {
  sockaddr_storage storage{};
  std::size_t length = 0;

  const sockaddr* get() const {
    return reinterpret_cast<const sockaddr*>(&storage);
  }
  int family() const { return storage.ss_family; }
  std::uint16_t port() const {
    return family() == AF_INET6
               ? ntohs(
                     reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_port)
               : ntohs(
                     reinterpret_cast<const sockaddr_in*>(&storage)->sin_port);
  }
};

// An IPv4 address (host byte order) and port.
inline SocketAddress Ipv4Address(std::uint32_t address, std::uint16_t port) {
  SocketAddress result;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&result.storage);
  v4->sin_family = AF_INET;
  v4->sin_port = htons(port);
  v4->sin_addr.s_addr = htonl(address);
  result.length = sizeof(*v4);
  return result;
}

// Every local address of the family, on `port` (0: an ephemeral one).
inline SocketAddress AnyAddress(int family, std::uint16_t port) {
  if (family == AF_INET) return Ipv4Address(INADDR_ANY, port);
  SocketAddress result;
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&result.storage);
  v6->sin6_family = AF_INET6;
  v6->sin6_port = htons(port);
  v6->sin6_addr = in6addr_any;
  result.length = sizeof(*v6);
  return result;
}

// The IPv6 all-nodes group on the interface with index `scope`.
inline SocketAddress AllNodes(std::uint16_t port, unsigned scope) {
  SocketAddress result = AnyAddress(AF_INET6, port);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&result.storage);
  ::inet_pton(AF_INET6, "ff02::1", &v6->sin6_addr);
  v6->sin6_scope_id = scope;
  return result;
}

}  // namespace qitong::cli::sys

#endif  // QITONG_CLI_SYS_SOCKADDR_H_
