// core/ipv4.h: a subnet's mask and directed broadcast from the prefix
// length, at the edges where a shift by 32 or a /31 goes wrong.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "cli/core/ipv4.h"

namespace qitong::cli {
namespace {

TEST(Ipv4Test, PrefixMask) {
  struct Case {
    int prefix;
    std::uint32_t mask;
  };
  for (const Case& c : {Case{0, 0}, Case{1, 0x80000000}, Case{8, 0xFF000000},
                        Case{12, 0xFFF00000}, Case{24, 0xFFFFFF00},
                        Case{31, 0xFFFFFFFE}, Case{32, 0xFFFFFFFF}}) {
    EXPECT_EQ(PrefixMask(c.prefix), c.mask) << "/" << c.prefix;
  }
}

TEST(Ipv4Test, DirectedBroadcastFromThePrefixAlone) {
  struct Case {
    std::uint32_t address;
    int prefix;
    std::optional<std::uint32_t> broadcast;
  };
  for (const Case& c : {
           Case{0xC0000201, 24, 0xC00002FF},  // 192.0.2.1/24
           Case{0xC0000201, 30, 0xC0000203},
           Case{0x0A010203, 8, 0x0AFFFFFF},
           Case{0x0A010203, 0, 0xFFFFFFFF},
           Case{0xC0000201, 31, std::nullopt},  // point to point: none
           Case{0xC0000201, 32, std::nullopt},
           Case{0xC0000201, -1, std::nullopt},
       }) {
    EXPECT_EQ(DirectedBroadcast(c.address, c.prefix), c.broadcast)
        << FormatCidr(c.address, c.prefix);
  }
}

}  // namespace
}  // namespace qitong::cli
