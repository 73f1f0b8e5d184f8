// IPv4 helpers of qitong-wol: the strict reader it shares with the window,
// and the broadcast of a subnet.
#ifndef QITONG_CLI_CORE_IPV4_H_
#define QITONG_CLI_CORE_IPV4_H_

#include <cstdint>
#include <optional>
#include <string>

#include "net/ipv4.h"

namespace qitong::cli {

using net::FormatIpv4;
using net::ParseIpv4;

inline constexpr std::uint32_t kLimitedBroadcast = 0xFFFFFFFF;

// The directed broadcast of `address`'s subnet, from its prefix length
// rather than the broadcast the system reports: that is whatever the
// address was configured with, and `ip addr add` sets none. /31 and /32
// have none.
std::optional<std::uint32_t> DirectedBroadcast(std::uint32_t address,
                                               int prefix);

// "192.0.2.0/24".
std::string FormatCidr(std::uint32_t address, int prefix);

}  // namespace qitong::cli

#endif  // QITONG_CLI_CORE_IPV4_H_
