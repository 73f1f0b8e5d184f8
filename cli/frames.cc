/*
 * Builds the bytes of a wake packet, wraps a payload in an Ethernet frame, and formats bytes as a
 * hex dump with an ASCII column. MagicPacket lays out the sync bytes, then kMacRepetitions copies
 * of the MAC, then the optional password. EthernetFrame puts the two addresses and kWakeEtherType
 * in front of whatever payload it is given. HexDump works on any bytes and does not depend on the
 * other two.
 */
#include "cli/frames.h"

#include <cstdio>
#include <cstring>

#include "wake/wake_packet.h"

namespace qitong::cli {

std::string MagicPacket(const MacAddress& mac,
                        const std::vector<std::uint8_t>& password) {
  // Every byte starts as 0xFF, and the sync region at the front is never written again, so those
  // bytes stay 0xFF.
  std::string packet(
      kSyncStream.size() + kMacRepetitions * mac.size() + password.size(),
      '\xFF');
  char* out = packet.data() + kSyncStream.size();
  // out moves on by one MAC per copy, so after the loop it points just past the last copy, which
  // is where the password starts.
  for (int copy = 0; copy < kMacRepetitions; ++copy, out += mac.size()) {
    std::memcpy(out, mac.data(), mac.size());
  }
  // An empty password copies nothing, and the packet then ends after the last MAC copy.
  if (!password.empty()) std::memcpy(out, password.data(), password.size());
  return packet;
}

std::string EthernetFrame(const MacAddress& destination,
                          const MacAddress& source, std::string_view payload) {
  std::string frame;
  // The 14 bytes are the Ethernet header: the destination and source addresses and the two-byte
  // EtherType.
  frame.reserve(14 + payload.size());
  frame.append(destination.begin(), destination.end());
  frame.append(source.begin(), source.end());
  // The EtherType goes in big-endian order, high byte first.
  frame.push_back(static_cast<char>(kWakeEtherType >> 8));
  frame.push_back(static_cast<char>(kWakeEtherType & 0xFF));
  frame.append(payload);
  return frame;
}

std::string HexDump(std::string_view bytes) {
  std::string out;
  // Each line covers 16 bytes and starts with the offset in at least four hex digits, so the
  // second line begins "  0010".
  for (std::size_t line = 0; line < bytes.size(); line += 16) {
    char piece[32];
    static_cast<void>(std::snprintf(piece, sizeof(piece), "  %04zx ", line));
    out += piece;
    std::string ascii;
    for (std::size_t i = line; i < line + 16; ++i) {
      // An extra space separates the eighth and ninth byte columns.
      if (i == line + 8) out += ' ';
      if (i < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        static_cast<void>(std::snprintf(piece, sizeof(piece), " %02x", byte));
        out += piece;
        ascii += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.';
      } else {
        // On a short last line, three spaces stand for each missing byte so the ASCII column still
        // lines up.
        out += "   ";
      }
    }
    out += "  |" + ascii + "|\n";
  }
  return out;
}

}  // namespace qitong::cli
