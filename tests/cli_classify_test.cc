// What `listen` makes of the bytes it receives: well-formed packets with
// and without SecureOn passwords, each way a wake packet goes wrong (among
// them what the window sends for texts that are not six pieces), and
// datagrams that are no wake packet at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/core/classify.h"
#include "cli/core/packets.h"
#include "wake/wake_packet.h"

namespace qitong::cli {
namespace {

using namespace std::string_literals;

// The target, and a neighbour differing only in its last byte, used for a copy that does not
// match.
constexpr MacAddress kMac = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
constexpr MacAddress kOther = {0x00, 0x11, 0x22, 0x33, 0x44, 0x66};

// The offsets below rely on the layout: six FF bytes, 16 six-byte copies of the address, then any
// SecureOn password.
std::string Packet(const std::vector<std::uint8_t>& password = {}) {
  return MagicPacket(kMac, password);
}

TEST(ClassifyPacketTest, Table) {
  const std::string good = Packet();
  const std::string sync = "\xFF\xFF\xFF\xFF\xFF\xFF"s;
  std::string other_copy = good;
  // Offset 6 + 5*6 = 36 starts the sixth copy; kOther taken from offset 6 of its own packet
  // replaces it, so five copies match and copy 6 differs.
  other_copy.replace(6 + 5 * 6, 6, MagicPacket(kOther, {}).substr(6, 6));
  // Lengths follow from 102 bytes per passwordless packet: 6 + 3*6 + 2 = 26 bytes is three copies
  // and two stray bytes, 12 bytes the sync and one copy; a sync, one byte and a whole packet put 7
  // bytes before the pattern the classifier settles on.
  const struct {
    const char* name;
    std::string bytes;
    PacketKind kind;
    bool has_mac;
    // A 4-byte password is expected as a dotted address, a 6-byte one as colon-separated hex.
    std::string password;  // as FormatPassword gives it
    std::string problem;
  } cases[] = {
      {"no password", good, PacketKind::kWellFormed, true, "", ""},
      {"4-byte password", Packet({192, 0, 2, 7}), PacketKind::kWellFormed, true,
       "192.0.2.7", ""},
      {"6-byte password", Packet({0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f}),
       PacketKind::kWellFormed, true, "0a:0b:0c:0d:0e:0f", ""},
      {"all-FF address", MagicPacket({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {}),
       PacketKind::kWellFormed, true, "", ""},
      {"the window, colon-separated text", BuildWakePacket("00:11:22:33:44:55"),
       PacketKind::kMalformed, false, "",
       "16 copies of the 1 byte 50, not of a 6-byte MAC address"},
      {"the window, five pieces", BuildWakePacket("00-11-22-33-44"),
       PacketKind::kMalformed, false, "",
       "16 copies of the 5 bytes 00:11:22:33:44, not of a 6-byte MAC address"},
      {"truncated after three copies", good.substr(0, 6 + 3 * 6 + 2),
       PacketKind::kMalformed, true, "",
       "3 copies of 16 found, then 2 stray bytes"},
      {"a copy differs", other_copy, PacketKind::kMalformed, true, "",
       "5 copies of 16 found; copy 6 is 00:11:22:33:44:66"},
      {"one copy", good.substr(0, 12), PacketKind::kMalformed, true, "",
       "1 copy of 16 found"},
      // A card without a password scans for the pattern: these wake it.
      {"3-byte trailer", good + "abc", PacketKind::kExtraBytes, true, "",
       "16 copies, then 3 bytes after the copies, which a card expecting a "
       "SecureOn password (4 or 6 bytes) would not take as one"},
      {"oversized", good + std::string(1400, 'x'), PacketKind::kExtraBytes,
       true, "",
       "16 copies, then 1400 bytes after the copies, which a card expecting a "
       "SecureOn password (4 or 6 bytes) would not take as one"},
      {"bytes before the sync", "xy" + good, PacketKind::kExtraBytes, true, "",
       "2 bytes before the six FF bytes"},
      {"bytes before and after", "xy" + good + "1", PacketKind::kExtraBytes,
       true, "",
       "2 bytes before the six FF bytes; then 1 byte after the copies, which "
       "a card expecting a SecureOn password (4 or 6 bytes) would not take "
       "as one"},
      {"the pattern after a false start", sync + "\x01" + good,
       PacketKind::kExtraBytes, true, "", "7 bytes before the six FF bytes"},
      {"bytes before a broken packet", "xy" + good.substr(0, 30),
       PacketKind::kMalformed, false, "", "2 bytes before the six FF bytes"},
      {"sync only", sync, PacketKind::kMalformed, false, "",
       "nothing after the six FF bytes"},
      {"short body", sync + "\x01\x02"s, PacketKind::kMalformed, false, "",
       "only 2 bytes after the six FF bytes, not a MAC address"},
      {"empty", "", PacketKind::kNotWake, false, "",
       "no six FF bytes: not a wake packet"},
      {"text", "hello", PacketKind::kNotWake, false, "",
       "no six FF bytes: not a wake packet"},
      {"five FF", "\xFF\xFF\xFF\xFF\xFF"s + std::string(96, '\x11'),
       PacketKind::kNotWake, false, "", "no six FF bytes: not a wake packet"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PacketClass got = ClassifyPacket(c.bytes);
    // Compared by name so a failure prints readable text rather than enum values.
    EXPECT_EQ(KindName(got.kind), KindName(c.kind));
    EXPECT_EQ(got.mac.has_value(), c.has_mac);
    EXPECT_EQ(FormatPassword(got.password), c.password);
    EXPECT_EQ(got.problem, c.problem);
  }
}

TEST(ClassifyPacketTest, CountsWhatWasNotReadOfALongDatagram) {
  // 102 bytes of packet plus 2898 make 3000; only the first 2048 are passed, with 3000 as the full
  // size, and the problem must still count all 2898 trailing bytes as the whole datagram does.
  const std::string bytes = Packet() + std::string(2898, 'x');
  const PacketClass cut =
      ClassifyPacket(std::string_view(bytes).substr(0, 2048), bytes.size());
  EXPECT_EQ(cut.kind, PacketKind::kExtraBytes);
  EXPECT_EQ(cut.problem, ClassifyPacket(bytes).problem);
  EXPECT_NE(cut.problem.find("then 2898 bytes"), std::string::npos);
}

TEST(ClassifyPacketTest, ReportsTheTargetOfEveryCopyBasedPacket) {
  EXPECT_EQ(ClassifyPacket(Packet({1, 2, 3, 4})).mac, kMac);
  // Thirty bytes are the sync and four copies: malformed, yet the target is still named.
  EXPECT_EQ(ClassifyPacket(Packet().substr(0, 30)).mac, kMac);
  // The window's packet for the text it is made for is well formed.
  const PacketClass window =
      ClassifyPacket(BuildWakePacket("AA-AA-AA-AA-AA-AA"));
  EXPECT_EQ(window.kind, PacketKind::kWellFormed);
  EXPECT_EQ(FormatMac(*window.mac), "aa:aa:aa:aa:aa:aa");
}

}  // namespace
}  // namespace qitong::cli
