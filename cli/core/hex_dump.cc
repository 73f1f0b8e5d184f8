/*
 * Renders bytes as text. HexDump writes sixteen bytes a line: a hex offset, the hex bytes split
 * into two groups of eight, and the printable ASCII between bars. AppendByteEscape appends one
 * byte as "\x" and two hex digits.
 */
#include "cli/core/hex_dump.h"

#include <cstdio>

namespace qitong::cli {

void AppendByteEscape(std::string& out, unsigned char byte) {
  // "\xff" and its terminator take five chars, so eight is room enough.
  char escaped[8];
  static_cast<void>(std::snprintf(escaped, sizeof(escaped), "\\x%02x", byte));
  out += escaped;
}

std::string HexDump(std::string_view bytes) {
  std::string out;
  for (std::size_t line = 0; line < bytes.size(); line += 16) {
    char piece[32];
    static_cast<void>(std::snprintf(piece, sizeof(piece), "  %04zx ", line));
    out += piece;
    std::string ascii;
    // Every line runs all sixteen slots, and missing bytes get three blanks each so the ASCII
    // column still lines up. For example, 20 bytes give lines at 0000 and 0010, the second holding
    // four bytes. Empty input gives "".
    for (std::size_t i = line; i < line + 16; ++i) {
      if (i == line + 8) out += ' ';
      if (i < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        static_cast<void>(std::snprintf(piece, sizeof(piece), " %02x", byte));
        out += piece;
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
