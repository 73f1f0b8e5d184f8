// What a received datagram or frame is: a well-formed Magic Packet (with
// its SecureOn password), a wake packet that is wrong in a way worth
// naming, or no wake packet at all. The input is untrusted: any bytes of
// any length are classified, in time linear in their length.
#ifndef QITONG_CLI_CORE_CLASSIFY_H_
#define QITONG_CLI_CORE_CLASSIFY_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/core/parse.h"

namespace qitong::cli {

enum class PacketKind { kWellFormed, kMalformed, kNotWake };

struct PacketClass {
  PacketKind kind = PacketKind::kNotWake;
  // The address of the first copy; none when there is no six-byte copy.
  std::optional<MacAddress> mac;
  // 0, 4 or 6 bytes after the sixteen copies of a well-formed packet.
  std::vector<std::uint8_t> password;
  // Why it is not well formed, in plain words; empty when it is.
  std::string problem;
};

PacketClass ClassifyPacket(std::string_view payload);

// "well-formed", "malformed", "not-wake": the names the output uses.
std::string_view KindName(PacketKind kind);

// A password as `send --password` takes it: dotted decimal for four bytes,
// a MAC form for six.
std::string FormatPassword(const std::vector<std::uint8_t>& password);

}  // namespace qitong::cli

#endif  // QITONG_CLI_CORE_CLASSIFY_H_
