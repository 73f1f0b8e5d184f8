// --open-network's CIDR blocks, and whether a connection's own address is
// in one. IPv4 and IPv6; an IPv4-mapped IPv6 address ("::ffff:192.0.2.7",
// as a dual-stack socket gives it) is the IPv4 address it maps.
#ifndef QITONG_WOLD_CORE_NETWORK_H_
#define QITONG_WOLD_CORE_NETWORK_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "cli/util/result.h"

namespace qitong::wold {

struct Network {
  bool v6 = false;
  std::array<std::uint8_t, 16> address{};  // IPv4 in the first four
  int prefix = 0;

  bool Contains(std::string_view address) const;
};

// "192.0.2.0/24", "fd00::/8", or an address alone (/32, /128). Host bits
// set ("192.0.2.7/24") are refused: they usually mean a typo.
cli::Result<Network> ParseNetwork(std::string_view text);

}  // namespace qitong::wold

#endif  // QITONG_WOLD_CORE_NETWORK_H_
