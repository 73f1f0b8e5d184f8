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

// The network bits of a prefix length from 0 to 32 ("/24": 0xFFFFFF00).
constexpr std::uint32_t PrefixMask(int prefix) {
  return prefix <= 0 ? 0 : ~std::uint32_t{0} << (32 - prefix);
}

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
