// Big-endian (network order) integers written to and read from packets,
// as ARP and ICMP carry them. A reader's caller has checked the length.
#ifndef QITONG_CLI_CORE_BYTES_H_
#define QITONG_CLI_CORE_BYTES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qitong::cli {

inline void Put16(std::string& out, std::uint16_t value) {
  out += static_cast<char>(value >> 8);
  out += static_cast<char>(value & 0xFF);
}
inline void Put32(std::string& out, std::uint32_t value) {
  Put16(out, static_cast<std::uint16_t>(value >> 16));
  Put16(out, static_cast<std::uint16_t>(value & 0xFFFF));
}
inline std::uint8_t Byte(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint8_t>(bytes[at]);
}
inline std::uint16_t Get16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(Byte(bytes, at) << 8 | Byte(bytes, at + 1));
}
inline std::uint32_t Get32(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint32_t>(Get16(bytes, at)) << 16 |
         Get16(bytes, at + 2);
}

}  // namespace qitong::cli

#endif  // QITONG_CLI_CORE_BYTES_H_
