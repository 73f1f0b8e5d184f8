/*
 * Writes ARP requests and reads ARP replies as bare 28-byte bodies in network byte order, using
 * the helpers from bytes.h. The offsets that ReadArpReply reads are those of the fields ArpRequest
 * writes, in the same order.
 */
#include "cli/core/arp.h"

#include "cli/core/bytes.h"

namespace qitong::cli {
namespace {

constexpr std::uint16_t kEthernet = 1;
constexpr std::uint16_t kIpv4 = 0x0800;
constexpr std::uint16_t kRequest = 1;
constexpr std::uint16_t kReply = 2;

void PutMac(std::string& bytes, const MacAddress& mac) {
  for (const std::uint8_t byte : mac) bytes += static_cast<char>(byte);
}

}  // namespace

std::string ArpRequest(const MacAddress& sender_mac, std::uint32_t sender_ip,
                       std::uint32_t target) {
  std::string bytes;
  bytes.reserve(kArpBytes);
  Put16(bytes, kEthernet);
  Put16(bytes, kIpv4);
  // Hardware address length 6 (a MAC) and protocol address length 4 (IPv4).
  bytes += '\x06';
  bytes += '\x04';
  Put16(bytes, kRequest);
  PutMac(bytes, sender_mac);
  Put32(bytes, sender_ip);
  PutMac(bytes, MacAddress{});  // the unknown asked for
  Put32(bytes, target);
  return bytes;
}

std::optional<ArpAnswer> ReadArpReply(std::string_view bytes,
                                      std::uint32_t our_ip) {
  // Layout: bytes 0 to 7 are the header, 8 to 13 the sender's MAC, 14 to 17 the sender's IP, 18 to
  // 23 the target MAC and 24 to 27 the target IP. The length check comes first, so every read
  // below stays in range.
  if (bytes.size() < kArpBytes || Get16(bytes, 0) != kEthernet ||
      Get16(bytes, 2) != kIpv4 || Byte(bytes, 4) != 6 || Byte(bytes, 5) != 4 ||
      Get16(bytes, 6) != kReply || Get32(bytes, 24) != our_ip) {
    return std::nullopt;
  }
  ArpAnswer answer;
  for (std::size_t i = 0; i < answer.mac.size(); ++i) {
    answer.mac[i] = static_cast<std::uint8_t>(bytes[8 + i]);
  }
  answer.address = Get32(bytes, 14);
  return answer;
}

}  // namespace qitong::cli
