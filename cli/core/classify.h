// What a received datagram or frame is: a well-formed Magic Packet (with
// its SecureOn password), one that wakes although it carries other bytes
// too, a wake packet that is wrong in a way worth naming, or no wake
// packet at all. The input is untrusted: any bytes of any length are
// classified, in time linear in their length.
#ifndef QITONG_CLI_CORE_CLASSIFY_H_
#define QITONG_CLI_CORE_CLASSIFY_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/core/parse.h"

namespace qitong::cli {

enum class PacketKind {
  kWellFormed,  // six FF, sixteen copies, an optional 4- or 6-byte password
  // Six FF and sixteen copies with other bytes before or after them: a
  // card without a SecureOn password scans for that pattern wherever it
  // starts and wakes.
  kExtraBytes,
  kMalformed,  // like a wake packet, but it wakes nothing
  kNotWake,
};

struct PacketClass {
  PacketKind kind = PacketKind::kNotWake;
  // The address of the first copy; none when there is no six-byte copy.
  std::optional<MacAddress> mac;
  // 0, 4 or 6 bytes after the sixteen copies of a well-formed packet.
  std::vector<std::uint8_t> password;
  // Why it is not well formed, in plain words; empty when it is.
  std::string problem;

  // Well formed or with extra bytes: a card without a password wakes.
  bool wakes() const {
    return kind == PacketKind::kWellFormed || kind == PacketKind::kExtraBytes;
  }
};

// `length` is the datagram's true length where only the first
// `payload.size()` bytes of it were read; the counts use it.
PacketClass ClassifyPacket(std::string_view payload, std::size_t length);
inline PacketClass ClassifyPacket(std::string_view payload) {
  return ClassifyPacket(payload, payload.size());
}

// "well-formed", "extra-bytes", "malformed", "not-wake": the names the
// output uses.
std::string_view KindName(PacketKind kind);

// A password as `send --password` takes it: dotted decimal for four bytes,
// a MAC form for six.
std::string FormatPassword(const std::vector<std::uint8_t>& password);

}  // namespace qitong::cli

#endif  // QITONG_CLI_CORE_CLASSIFY_H_
