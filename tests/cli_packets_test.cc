// The bytes qitong-wol sends: the Magic Packet, its password, the frame.
#include <gtest/gtest.h>

#include <string>

#include "cli/core/packets.h"
#include "wake/wake_packet.h"

namespace qitong::cli {
namespace {

using namespace std::string_literals;

constexpr MacAddress kMac = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};

// Six 0xFF bytes are followed by sixteen copies of the MAC, so 6 + 96 = 102 bytes. A password is
// appended after them byte for byte, four or six bytes long.
TEST(PacketsTest, MagicPacketAndSecureOnLayout) {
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

// The first 14 bytes are destination MAC, source MAC, then EtherType 0x08 0x42; the payload
// follows unchanged.
TEST(PacketsTest, EthernetFrameHeader) {
  const MacAddress broadcast = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const MacAddress source = {0x02, 0, 0, 0, 0, 0x01};
  const std::string payload = MagicPacket(kMac, {});
  const std::string frame = EthernetFrame(broadcast, source, payload);
  EXPECT_EQ(frame.substr(0, 14),
            "\xFF\xFF\xFF\xFF\xFF\xFF\x02\x00\x00\x00\x00\x01\x08\x42"s);
  EXPECT_EQ(frame.substr(14), payload);
}

}  // namespace
}  // namespace qitong::cli
