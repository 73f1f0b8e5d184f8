// The bytes qitong-wol sends and how it shows them.
#include <gtest/gtest.h>

#include <string>

#include "cli/core/packets.h"
#include "cli/util/hex_dump.h"
#include "cli/util/wall_time.h"
#include "wake/wake_packet.h"

namespace qitong::cli {
namespace {

using namespace std::string_literals;

constexpr MacAddress kMac = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};

TEST(FramesTest, MagicPacketAndSecureOnLayout) {
  const std::string plain = MagicPacket(kMac, {});
  ASSERT_EQ(plain.size(), 102U);
  EXPECT_EQ(plain.substr(0, 6), std::string(6, '\xFF'));
  for (std::size_t copy = 0; copy < 16; ++copy) {
    EXPECT_EQ(plain.substr(6 + 6 * copy, 6), "\x00\x11\x22\x33\x44\x55"s)
        << copy;
  }
  // The window's builder gives the same bytes for the dashed form.
  EXPECT_EQ(plain, BuildWakePacket("00-11-22-33-44-55"));
  EXPECT_EQ(MagicPacket(kMac, {192, 0, 2, 7}), plain + "\xC0\x00\x02\x07"s);
  EXPECT_EQ(MagicPacket(kMac, {1, 2, 3, 4, 5, 6}).substr(102),
            "\x01\x02\x03\x04\x05\x06"s);
}

TEST(FramesTest, EthernetFrameHeader) {
  const MacAddress broadcast = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const MacAddress source = {0x02, 0, 0, 0, 0, 0x01};
  const std::string payload = MagicPacket(kMac, {});
  const std::string frame = EthernetFrame(broadcast, source, payload);
  EXPECT_EQ(frame.substr(0, 14),
            "\xFF\xFF\xFF\xFF\xFF\xFF\x02\x00\x00\x00\x00\x01\x08\x42"s);
  EXPECT_EQ(frame.substr(14), payload);
}

TEST(FramesTest, HexDumpLine) {
  EXPECT_EQ(HexDump("\xFF"
                    "AB\x00"
                    "0123456789abcdefg"s),
            "  0000  ff 41 42 00 30 31 32 33  34 35 36 37 38 39 61 62  "
            "|.AB.0123456789ab|\n"
            "  0010  63 64 65 66 67                                    "
            "|cdefg|\n");
}

TEST(WallTimeTest, MillisecondsSince1970InUtc) {
  EXPECT_EQ(FormatTime(0), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(FormatTime(1797424020355), "2026-12-16T12:27:00.355Z");
  EXPECT_EQ(FormatTime(951782400999), "2000-02-29T00:00:00.999Z");
}

}  // namespace
}  // namespace qitong::cli
