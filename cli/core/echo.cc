/*
 * Builds and reads ICMP echo packets with fixed big-endian offsets: type, code, checksum,
 * identifier and sequence in bytes 0–7, then "QTWS", the index, the attempt and the 8-byte token
 * in bytes 8–27. EchoRequest and ReadEchoReply both compute the token with EchoToken over the same
 * 12-byte message. A reply is accepted only if its token matches the token recomputed for its
 * sender's address.
 */
#include "cli/core/echo.h"

namespace qitong::cli {
namespace {

constexpr std::string_view kMagic = "QTWS";
constexpr std::uint8_t kEchoReply = 0;
constexpr std::uint8_t kEchoRequest = 8;
constexpr std::uint8_t kIcmpProtocol = 1;

void Put16(std::string& out, std::uint16_t value) {
  out += static_cast<char>(value >> 8);
  out += static_cast<char>(value & 0xFF);
}
void Put32(std::string& out, std::uint32_t value) {
  Put16(out, static_cast<std::uint16_t>(value >> 16));
  Put16(out, static_cast<std::uint16_t>(value & 0xFFFF));
}
std::uint8_t Byte(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint8_t>(bytes[at]);
}
std::uint16_t Get16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(Byte(bytes, at) << 8 | Byte(bytes, at + 1));
}
std::uint32_t Get32(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint32_t>(Get16(bytes, at)) << 16 |
         Get16(bytes, at + 2);
}

}  // namespace

// Sums big-endian 16-bit words. An odd last byte counts as a high byte, so {0x01} sums to 0x0100.
// Carries are folded back until the sum fits in 16 bits, then it is complemented: 0x0100 gives
// 0xFEFF.
std::uint16_t InternetChecksum(std::string_view bytes) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) sum += Get16(bytes, i);
  if (bytes.size() % 2 == 1) {
    sum += static_cast<std::uint32_t>(Byte(bytes, bytes.size() - 1)) << 8;
  }
  while (sum > 0xFFFF) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum & 0xFFFF);
}

std::uint64_t EchoToken(const EchoKey& key, std::uint32_t address,
                        const ProbeRequest& request) {
  // The message is 12 bytes: address, index truncated to 32 bits, and attempt, each big-endian.
  std::string message;
  Put32(message, address);
  Put32(message, static_cast<std::uint32_t>(request.index));
  Put32(message, request.attempt);
  return SipHash24(key, message);
}

std::string EchoRequest(std::uint16_t identifier, std::uint16_t sequence,
                        const EchoKey& key, std::uint32_t address,
                        const ProbeRequest& request) {
  std::string packet;
  packet.reserve(kEchoBytes);
  packet += static_cast<char>(kEchoRequest);
  packet += '\0';    // code
  // The checksum field must be zero while the checksum is computed; the result is written into
  // bytes 2 and 3 afterwards.
  Put16(packet, 0);  // checksum, below
  Put16(packet, identifier);
  Put16(packet, sequence);
  packet += kMagic;
  Put32(packet, static_cast<std::uint32_t>(request.index));
  Put32(packet, request.attempt);
  const std::uint64_t token = EchoToken(key, address, request);
  Put32(packet, static_cast<std::uint32_t>(token >> 32));
  Put32(packet, static_cast<std::uint32_t>(token & 0xFFFFFFFF));
  const std::uint16_t checksum = InternetChecksum(packet);
  packet[2] = static_cast<char>(checksum >> 8);
  packet[3] = static_cast<char>(checksum & 0xFF);
  return packet;
}

std::optional<ProbeRequest> ReadEchoReply(
    std::string_view bytes, bool with_ip_header,
    std::optional<std::uint16_t> identifier, const EchoKey& key,
    std::uint32_t from) {
  if (with_ip_header) {
    if (bytes.size() < 20 || Byte(bytes, 0) >> 4 != 4) return std::nullopt;
    // The IHL field counts 32-bit words, so 5 gives 20 bytes; anything under 5 or longer than the
    // read is rejected.
    const std::size_t header = (Byte(bytes, 0) & 0x0Fu) * 4u;
    if (header < 20 || bytes.size() < header ||
        Byte(bytes, 9) != kIcmpProtocol) {
      return std::nullopt;
    }
    bytes.remove_prefix(header);
  }
  if (bytes.size() < kEchoBytes || Byte(bytes, 0) != kEchoReply ||
      Byte(bytes, 1) != 0) {
    return std::nullopt;
  }
  // Only a raw socket's caller passes an identifier, since an ICMP socket's kernel has replaced
  // the one sent.
  if (identifier && Get16(bytes, 4) != *identifier) return std::nullopt;
  if (bytes.substr(8, kMagic.size()) != kMagic) return std::nullopt;
  const ProbeRequest request{Get32(bytes, 12), Get32(bytes, 16)};
  const std::uint64_t token =
      static_cast<std::uint64_t>(Get32(bytes, 20)) << 32 | Get32(bytes, 24);
  // Binding the token to `from` rejects a valid reply relayed from some other address.
  if (token != EchoToken(key, from, request)) return std::nullopt;
  return request;
}

}  // namespace qitong::cli
