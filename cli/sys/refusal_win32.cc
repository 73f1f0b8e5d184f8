#include "cli/sys/refusal.h"

namespace qitong::cli::sys {

// Windows keeps no ICMP errors for a TCP socket: a refusal is a reset.
void KeepIcmpErrors(const SocketHandle& /*socket*/) {}

std::optional<std::uint32_t> IcmpRefuser(const SocketHandle& /*socket*/) {
  return std::nullopt;
}

}  // namespace qitong::cli::sys
