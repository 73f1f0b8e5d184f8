// Who refused a TCP connection. A refusal is an answer from the host only
// when the host sent it: an ICMP port unreachable from a router or a
// firewall on the way arrives as the same ECONNREFUSED. Linux names the
// sender of the ICMP message in the socket's error queue (IP_RECVERR); a
// TCP reset names no one, and one forged by a firewall on the path cannot
// be told from the host's. One implementation per platform:
// refusal_posix.cc, refusal_win32.cc (where the system keeps no such queue).
#ifndef QITONG_CLI_SYS_REFUSAL_H_
#define QITONG_CLI_SYS_REFUSAL_H_

#include <cstdint>
#include <optional>

#include "cli/sys/socket.h"

namespace qitong::cli::sys {

// Before the connection starts: keep the ICMP errors it gets.
void KeepIcmpErrors(const SocketHandle& socket);

// The sender of the ICMP error the refused connection got, if it got one.
std::optional<std::uint32_t> IcmpRefuser(const SocketHandle& socket);

}  // namespace qitong::cli::sys

#endif  // QITONG_CLI_SYS_REFUSAL_H_
