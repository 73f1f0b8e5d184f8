// linux/errqueue.h uses timespec without declaring it.
#include <time.h>
// clang-format off
#include <linux/errqueue.h>
// clang-format on
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

#include "cli/sys/refusal.h"

namespace qitong::cli::sys {

void KeepIcmpErrors(const SocketHandle& socket) {
  static_cast<void>(SetIntOption(socket, IPPROTO_IP, IP_RECVERR, 1));
}

std::optional<std::uint32_t> IcmpRefuser(const SocketHandle& socket) {
  // A connection gets one error before it is refused; a few more at most.
  for (int entry = 0; entry < 4; ++entry) {
    char data[64];
    iovec io{data, sizeof(data)};
    alignas(cmsghdr) char control[256];
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof(control);
    if (::recvmsg(socket.get(), &message, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) {
      return std::nullopt;
    }
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr;
         c = CMSG_NXTHDR(&message, c)) {
      if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_RECVERR ||
          c->cmsg_len <
              CMSG_LEN(sizeof(sock_extended_err) + sizeof(sockaddr_in))) {
        continue;
      }
      sock_extended_err error{};
      std::memcpy(&error, CMSG_DATA(c), sizeof(error));
      if (error.ee_origin != SO_EE_ORIGIN_ICMP) continue;
      // SO_EE_OFFENDER: the sender's address follows the error.
      sockaddr_in offender{};
      std::memcpy(&offender, CMSG_DATA(c) + sizeof(error), sizeof(offender));
      if (offender.sin_family != AF_INET) continue;
      return ntohl(offender.sin_addr.s_addr);
    }
  }
  return std::nullopt;
}

}  // namespace qitong::cli::sys
