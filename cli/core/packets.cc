/*
 * Builds the bytes that send puts on the wire: a Magic Packet made from a MAC and an optional
 * password, and the raw Ethernet frame that wraps a payload.
 */
#include "cli/core/packets.h"

#include <cstring>

#include "wake/wake_packet.h"

namespace qitong::cli {

std::string MagicPacket(const MacAddress& mac,
                        const std::vector<std::uint8_t>& password) {
  // Filling the whole string with 0xFF writes the leading sync stream, so only the MAC copies and
  // the password are copied over it; with a 6-byte password that is 6 + 16 * 6 + 6 = 108 bytes.
  std::string packet(
      kSyncStream.size() + kMacRepetitions * mac.size() + password.size(),
      '\xFF');
  char* out = packet.data() + kSyncStream.size();
  for (int copy = 0; copy < kMacRepetitions; ++copy, out += mac.size()) {
    std::memcpy(out, mac.data(), mac.size());
  }
  if (!password.empty()) std::memcpy(out, password.data(), password.size());
  return packet;
}

std::string EthernetFrame(const MacAddress& destination,
                          const MacAddress& source, std::string_view payload) {
  std::string frame;
  // The 14 header bytes are two 6-byte MACs and the 2-byte EtherType.
  frame.reserve(14 + payload.size());
  frame.append(destination.begin(), destination.end());
  frame.append(source.begin(), source.end());
  // The EtherType goes high byte first, in network order: 0x08, then 0x42.
  frame.push_back(static_cast<char>(kWakeEtherType >> 8));
  frame.push_back(static_cast<char>(kWakeEtherType & 0xFF));
  frame.append(payload);
  return frame;
}

}  // namespace qitong::cli
