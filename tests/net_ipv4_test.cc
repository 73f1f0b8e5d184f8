// The one IPv4 reader of the window's component and of qitong-wol.
#include <gtest/gtest.h>

#include <cstdint>

#include "net/ipv4.h"

namespace qitong::net {
namespace {

TEST(ParseIpv4Test, TakesStrictDottedDecimalOnly) {
  struct Case {
    const char* text;
    bool ok;
    std::uint32_t address;
  };
  const Case cases[] = {
      {"255.255.255.255", true, 0xFFFFFFFFU},
      {"127.0.0.1", true, 0x7F000001U},
      {"0.0.0.0", true, 0},
      {"192.0.2.10", true, 0xC000020AU},
      {"192.0.2.255", true, 0xC00002FFU},
      {"", false, 0},
      {"1.2.3", false, 0},
      {"1.2.3.4.", false, 0},
      {"1.2.3.4.5", false, 0},
      {"256.1.1.1", false, 0},
      {"192.0.2.256", false, 0},
      {"1..3.4", false, 0},
      {"01.2.3.4", false, 0},
      {"192.0.02.1", false, 0},
      {"0x1.2.3.4", false, 0},
      {"0x7f.0.0.1", false, 0},
      {" 1.2.3.4", false, 0},
      {"1.2.3.4 ", false, 0},
      {"1234.1.1.1", false, 0},
  };
  for (const Case& c : cases) {
    const std::optional<std::uint32_t> address = ParseIpv4(c.text);
    EXPECT_EQ(address.has_value(), c.ok) << c.text;
    if (c.ok) {
      // Dereferenced only for accepted strings, since the optional is empty otherwise.
      EXPECT_EQ(*address, c.address) << c.text;
    }
  }
}

TEST(FormatIpv4Test, DottedDecimal) {
  // Formatting reads bytes from the highest down: 0xC6 is 198, 0x33 is 51, 0x64 is 100 and 0x0A is
  // 10.
  EXPECT_EQ(FormatIpv4(0xC633640AU), "198.51.100.10");
  EXPECT_EQ(FormatIpv4(0), "0.0.0.0");
}

}  // namespace
}  // namespace qitong::net
