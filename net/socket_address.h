// An IPv4 socket address from host-order parts, as both platforms' socket
// calls and their tests make it.
#ifndef QITONG_NET_SOCKET_ADDRESS_H_
#define QITONG_NET_SOCKET_ADDRESS_H_

#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#endif

#include <cstdint>

namespace qitong::net {

inline sockaddr_in Ipv4SocketAddress(std::uint32_t address,
                                     std::uint16_t port) {
  sockaddr_in result{};
  result.sin_family = AF_INET;
  result.sin_addr.s_addr = htonl(address);
  result.sin_port = htons(port);
  return result;
}

}  // namespace qitong::net

#endif  // QITONG_NET_SOCKET_ADDRESS_H_
