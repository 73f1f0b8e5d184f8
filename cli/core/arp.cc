#include "cli/core/arp.h"

namespace qitong::cli {
namespace {

constexpr std::uint16_t kEthernet = 1;
constexpr std::uint16_t kIpv4 = 0x0800;
constexpr std::uint16_t kRequest = 1;
constexpr std::uint16_t kReply = 2;

void Put16(std::string& bytes, std::uint16_t value) {
  bytes += static_cast<char>(value >> 8);
  bytes += static_cast<char>(value & 0xFF);
}
void Put32(std::string& bytes, std::uint32_t value) {
  Put16(bytes, static_cast<std::uint16_t>(value >> 16));
  Put16(bytes, static_cast<std::uint16_t>(value & 0xFFFF));
}
void PutMac(std::string& bytes, const MacAddress& mac) {
  for (const std::uint8_t byte : mac) bytes += static_cast<char>(byte);
}

std::uint32_t Get(std::string_view bytes, std::size_t at, std::size_t count) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

}  // namespace

std::string ArpRequest(const MacAddress& sender_mac, std::uint32_t sender_ip,
                       std::uint32_t target) {
  std::string bytes;
  bytes.reserve(kArpBytes);
  Put16(bytes, kEthernet);
  Put16(bytes, kIpv4);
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
  if (bytes.size() < kArpBytes || Get(bytes, 0, 2) != kEthernet ||
      Get(bytes, 2, 2) != kIpv4 || Get(bytes, 4, 1) != 6 ||
      Get(bytes, 5, 1) != 4 || Get(bytes, 6, 2) != kReply ||
      Get(bytes, 24, 4) != our_ip) {
    return std::nullopt;
  }
  ArpAnswer answer;
  for (std::size_t i = 0; i < answer.mac.size(); ++i) {
    answer.mac[i] = static_cast<std::uint8_t>(bytes[8 + i]);
  }
  answer.address = Get(bytes, 14, 4);
  return answer;
}

}  // namespace qitong::cli
