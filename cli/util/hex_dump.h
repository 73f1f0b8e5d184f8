// Bytes shown to a person: a hex dump, and one byte as \xNN.
#ifndef QITONG_CLI_UTIL_HEX_DUMP_H_
#define QITONG_CLI_UTIL_HEX_DUMP_H_

#include <string>
#include <string_view>

namespace qitong::cli {

// 16 bytes a line: offset, hex in two groups of eight, printable ASCII.
std::string HexDump(std::string_view bytes);

// "\xNN", lower case: how a byte that cannot be shown is written.
void AppendByteEscape(std::string& out, unsigned char byte);

}  // namespace qitong::cli

#endif  // QITONG_CLI_UTIL_HEX_DUMP_H_
