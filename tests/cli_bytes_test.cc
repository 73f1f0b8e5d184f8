// The big-endian writers and readers ARP's and ICMP's fields go through.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "cli/core/bytes.h"

namespace qitong::cli {
namespace {

TEST(BytesTest, NetworkOrderBothWays) {
  const struct {
    std::uint32_t value;
    const char* bytes;  // four, most significant first
  } cases[] = {
      {0x00000000, "\x00\x00\x00\x00"},
      {0x01020304, "\x01\x02\x03\x04"},
      {0xC0000201, "\xc0\x00\x02\x01"},
      {0x80FF7F00, "\x80\xff\x7f\x00"},  // high bits: no sign carried over
      {0xFFFFFFFF, "\xff\xff\xff\xff"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const std::string want(c.bytes, 4);
    std::string out = "x";  // written after what is there
    Put32(out, c.value);
    EXPECT_EQ(out, "x" + want);
    EXPECT_EQ(Get32(out, 1), c.value);
    std::string half;
    Put16(half, static_cast<std::uint16_t>(c.value & 0xFFFF));
    EXPECT_EQ(half, want.substr(2));
    EXPECT_EQ(Get16(want, 0), c.value >> 16);
    EXPECT_EQ(Get16(want, 2), c.value & 0xFFFF);
    EXPECT_EQ(Byte(want, 0), c.value >> 24);
  }
}

}  // namespace
}  // namespace qitong::cli
