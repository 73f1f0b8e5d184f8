/*
 * Computes a subnet's directed broadcast from its prefix length, and writes address/prefix text.
 */
#include "cli/core/ipv4.h"

namespace qitong::cli {

std::optional<std::uint32_t> DirectedBroadcast(std::uint32_t address,
                                               int prefix) {
  if (prefix < 0 || prefix >= 31) return std::nullopt;
  return address | ~PrefixMask(prefix);
}

std::string FormatCidr(std::uint32_t address, int prefix) {
  return FormatIpv4(address) + "/" + std::to_string(prefix);
}

}  // namespace qitong::cli
