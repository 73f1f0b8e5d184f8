// Hex dumps as send --dry-run and explain show bytes.
#include <gtest/gtest.h>

#include <string>

#include "cli/util/hex_dump.h"

namespace qitong::cli {
namespace {

using namespace std::string_literals;

TEST(HexDumpTest, SixteenBytesALineWithTheirText) {
  EXPECT_EQ(HexDump("\xFF"
                    "AB\x00"
                    "0123456789abcdefg"s),
            "  0000  ff 41 42 00 30 31 32 33  34 35 36 37 38 39 61 62  "
            "|.AB.0123456789ab|\n"
            "  0010  63 64 65 66 67                                    "
            "|cdefg|\n");
}

}  // namespace
}  // namespace qitong::cli
