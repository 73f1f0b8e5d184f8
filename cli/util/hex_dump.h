// Bytes shown to a person: a hex dump, and one byte as \xNN.
#ifndef QITONG_CLI_UTIL_HEX_DUMP_H_
#define QITONG_CLI_UTIL_HEX_DUMP_H_

#include <string>
#include <string_view>

namespace qitong::cli {

// Lower-case hex digits, by value.
inline constexpr std::string_view kHexDigits = "0123456789abcdef";

// A byte's two hex digits, lower case.
inline void AppendHexByte(std::string& out, unsigned char byte) {
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 0xF];
}

// Each byte's two digits, joined by ':' ("01:ab:ff"), as a MAC is written.
std::string ColonHex(std::string_view bytes);

// 16 bytes a line: offset, hex in two groups of eight, printable ASCII.
std::string HexDump(std::string_view bytes);

// "\xNN", lower case: how a byte that cannot be shown is written.
void AppendByteEscape(std::string& out, unsigned char byte);

}  // namespace qitong::cli

#endif  // QITONG_CLI_UTIL_HEX_DUMP_H_
