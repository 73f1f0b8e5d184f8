/*
 * Formats bytes for people: colon-separated hex, a classic 16-column hex dump, and \xNN escapes,
 * all in lower case through AppendHexByte.
 */
#include "cli/util/hex_dump.h"

namespace qitong::cli {

void AppendByteEscape(std::string& out, unsigned char byte) {
  out += "\\x";
  AppendHexByte(out, byte);
}

std::string ColonHex(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 3);
  for (const char c : bytes) {
    if (!out.empty()) out += ':';
    AppendHexByte(out, static_cast<unsigned char>(c));
  }
  return out;
}

// Without snprintf per byte: a dry run dumps millions of packets.
std::string HexDump(std::string_view bytes) {
  std::string out;
  // 76 characters is an upfront guess per 16-byte line so the string rarely grows.
  out.reserve((bytes.size() + 15) / 16 * 76);
  for (std::size_t line = 0; line < bytes.size(); line += 16) {
    out += "  ";
    std::size_t digits = 4;  // as %04zx
    while (digits < 2 * sizeof(line) && (line >> (4 * digits)) != 0) ++digits;
    while (digits-- > 0) out += kHexDigits[(line >> (4 * digits)) & 0xF];
    out += ' ';
    std::string ascii;
    for (std::size_t i = line; i < line + 16; ++i) {
      // An extra space splits the eight-byte groups. Missing bytes on the last line become three
      // spaces so the ASCII column stays aligned.
      if (i == line + 8) out += ' ';
      if (i < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        out += ' ';
        AppendHexByte(out, byte);
        ascii += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.';
      } else {
        out += "   ";
      }
    }
    out += "  |" + ascii + "|\n";
  }
  return out;
}

}  // namespace qitong::cli
