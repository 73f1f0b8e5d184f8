/*
 * Reads strict dotted-quad text into a host-order number and writes one back in the same form.
 */
#include "net/ipv4.h"

namespace qitong::net {

std::optional<std::uint32_t> ParseIpv4(std::string_view text) {
  std::uint32_t address = 0;
  std::size_t i = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (i >= text.size() || text[i] != '.') return std::nullopt;
      ++i;
    }
    std::uint32_t value = 0;
    int digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      // A fourth digit, or any digit after a leading 0, ends the parse, so "00" and "1234" fail.
      if (digits == 3 || (digits == 1 && value == 0)) return std::nullopt;
      value = value * 10 + static_cast<std::uint32_t>(text[i] - '0');
      ++digits;
      ++i;
    }
    if (digits == 0 || value > 255) return std::nullopt;
    address = address << 8 | value;
  }
  if (i != text.size()) return std::nullopt;
  return address;
}

std::string FormatIpv4(std::uint32_t address) {
  return std::to_string(address >> 24) + "." +
         std::to_string(address >> 16 & 0xFF) + "." +
         std::to_string(address >> 8 & 0xFF) + "." +
         std::to_string(address & 0xFF);
}

}  // namespace qitong::net
