// Where a wake datagram goes: an IPv4 address, or the IPv6 all-nodes group
// on one interface. The same for the POSIX and the Windows socket layers.
#ifndef QITONG_CLI_WAKE_TARGET_H_
#define QITONG_CLI_WAKE_TARGET_H_

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <cstddef>
#include <cstdint>

namespace qitong::cli::sys {

// Fills `target` and returns the length of the address in it.
inline std::size_t FillWakeTarget(sockaddr_storage& target, bool ipv6,
                                  std::uint32_t address, std::uint16_t port,
                                  unsigned scope) {
  target = {};
  if (ipv6) {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&target);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    ::inet_pton(AF_INET6, "ff02::1", &v6->sin6_addr);
    v6->sin6_scope_id = scope;
    return sizeof(*v6);
  }
  auto* v4 = reinterpret_cast<sockaddr_in*>(&target);
  v4->sin_family = AF_INET;
  v4->sin_port = htons(port);
  v4->sin_addr.s_addr = htonl(address);
  return sizeof(*v4);
}

}  // namespace qitong::cli::sys

#endif  // QITONG_CLI_WAKE_TARGET_H_
