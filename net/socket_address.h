// IPv4 socket addresses from host-order parts, as both platforms' socket
// calls and their tests make them.
#ifndef QITONG_NET_SOCKET_ADDRESS_H_
#define QITONG_NET_SOCKET_ADDRESS_H_

#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#endif

#include <cstdint>

#include "net/socket_ops.h"

namespace qitong::net {

inline sockaddr_in Ipv4SocketAddress(std::uint32_t address,
                                     std::uint16_t port) {
  sockaddr_in result{};
  result.sin_family = AF_INET;
  result.sin_addr.s_addr = htonl(address);
  result.sin_port = htons(port);
  return result;
}

// Binds the socket to the port on every local address (0.0.0.0).
inline bool BindToPort(NativeSocket socket, std::uint16_t port) {
  const sockaddr_in local = Ipv4SocketAddress(INADDR_ANY, port);
  return ::bind(socket, reinterpret_cast<const sockaddr*>(&local),
                sizeof(local)) == 0;
}

}  // namespace qitong::net

#endif  // QITONG_NET_SOCKET_ADDRESS_H_
