// listen's lines as a person reads them: who sent, how, to which MAC, and
// what is wrong with a packet; and the counts it ends with.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cli/core/listen_report.h"

namespace qitong::cli {
namespace {

// Every PacketClass made by Kind names this MAC, so each expected line reads "for
// 00:11:22:33:44:55".
constexpr MacAddress kMac = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};

// A Magic Packet without password is 6 + 16 × 6 = 102 bytes, which is why 102 is the length here.
// The sender port 40000, the listening port 9 and the fixed wall time make every line's prefix
// predictable.
Arrival Udp(std::string from) {
  Arrival arrival;
  arrival.length = 102;
  arrival.from = std::move(from);
  arrival.from_port = 40000;
  arrival.port = 9;
  arrival.wall_ms = 1'797'425'220'355;  // 2026-12-16T12:47:00.355Z
  return arrival;
}

// An empty problem adds nothing after the kind's text, as the well-formed lines show.
PacketClass Kind(PacketKind kind, std::string problem = "") {
  PacketClass packet;
  packet.kind = kind;
  packet.mac = kMac;
  packet.problem = std::move(problem);
  return packet;
}

TEST(ListenReportTest, OneLineEachPacket) {
  // Each line starts with the arrival's wall time in UTC, with milliseconds and a trailing space,
  // and ends with a newline.
  const std::string at = "2026-12-16T12:47:00.355Z ";
  Arrival on_eth0 = Udp("192.0.2.1");
  on_eth0.interface_name = "eth0";
  // For a frame, "from" holds the sender's MAC, and the line shows raw/0x0842 instead of udp/PORT.
  // The 116 bytes are the 14-byte Ethernet header plus the 102-byte packet.
  Arrival frame = Udp("00:11:22:33:44:66");
  frame.is_frame = true;
  frame.length = 116;
  Arrival odd_name = Udp("192.0.2.1");
  // A newline in an interface name is shown as \x0a, so one packet still gives one line.
  odd_name.interface_name = "a\nb";
  PacketClass with_password = Kind(PacketKind::kWellFormed);
  with_password.password = {1, 2, 3, 4};
  PacketClass no_mac = Kind(PacketKind::kNotWake, "no wake packet");
  // With no MAC the whole "for MAC" part is dropped, and the problem follows straight after the
  // byte count.
  no_mac.mac.reset();
  struct Case {
    Arrival arrival;
    PacketClass packet;
    std::string line;
  };
  // An IPv6 sender is bracketed before its port. "on NAME" appears only when interface_name is
  // set, a password is printed dotted, and the kind's word ("well formed", "wakes", "malformed")
  // is followed after a comma by the problem.
  const Case cases[] = {
      {Udp("192.0.2.1"), Kind(PacketKind::kWellFormed),
       "192.0.2.1:40000 udp/9 102 bytes for 00:11:22:33:44:55: well formed"},
      {Udp("2001:db8::1"), Kind(PacketKind::kWellFormed),
       "[2001:db8::1]:40000 udp/9 102 bytes for 00:11:22:33:44:55: well "
       "formed"},
      {on_eth0, with_password,
       "192.0.2.1:40000 udp/9 on eth0 102 bytes for 00:11:22:33:44:55: well "
       "formed, SecureOn password 1.2.3.4"},
      {frame, Kind(PacketKind::kWellFormed),
       "00:11:22:33:44:66 raw/0x0842 116 bytes for 00:11:22:33:44:55: well "
       "formed"},
      {Udp("192.0.2.1"), Kind(PacketKind::kExtraBytes, "2 bytes after it"),
       "192.0.2.1:40000 udp/9 102 bytes for 00:11:22:33:44:55: wakes, 2 "
       "bytes after it"},
      {Udp("192.0.2.1"), Kind(PacketKind::kMalformed, "15 copies"),
       "192.0.2.1:40000 udp/9 102 bytes for 00:11:22:33:44:55: malformed, 15 "
       "copies"},
      {Udp("192.0.2.1"), no_mac,
       "192.0.2.1:40000 udp/9 102 bytes: no wake packet"},
      {odd_name, Kind(PacketKind::kWellFormed),
       "192.0.2.1:40000 udp/9 on a\\x0ab 102 bytes for 00:11:22:33:44:55: well "
       "formed"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ListenLine(c.arrival, c.packet), at + c.line + "\n");
  }
}

// Each noun is singular only for a count of 1. The "for other MACs" part appears only when
// only_one_mac is set, so elsewhere is not shown unless a MAC filter was asked for.
TEST(ListenReportTest, TheCountsItEndsWith) {
  ListenCounts counts;
  EXPECT_EQ(ListenSummary(counts),
            "0 wake packets, 0 other datagrams, 0 dropped by the kernel");
  counts.shown = 1;
  counts.other = 1;
  counts.kernel_drops = 3;
  EXPECT_EQ(ListenSummary(counts),
            "1 wake packet, 1 other datagram, 3 dropped by the kernel");
  counts.only_one_mac = true;
  counts.elsewhere = 2;
  EXPECT_EQ(ListenSummary(counts),
            "1 wake packet, 1 other datagram, 2 for other MACs, 3 dropped by "
            "the kernel");
}

// A port another socket holds: who holds it where that can be seen, and
// the wake ports not already asked for.
TEST(ListenReportTest, APortTakenNamesItsHolderAndTheOtherPorts) {
  // The failure text is passed in unchanged and PortTakenText appends the holder's part after ";
  // ".
  const std::string failure =
      "cannot listen on UDP port 9: Address already in use";
  // A pid of 0 with an empty name yields the "cannot see which" wording. The suggested ports are
  // the wake ports 7, 9, 1 minus those asked for. For example, asked {9, 1} leaves "--port 7",
  // while asking for all three leaves none, so the generic "--port PORT" is shown.
  const struct {
    const char* name;
    int pid;
    std::string holder;
    std::vector<std::uint16_t> asked;
    std::string text;
  } cases[] = {
      {"the default ports",
       812,
       "inetd",
       {7, 9, 1},
       failure + "; inetd (process 812) holds it: stop it, or listen on "
                 "another port with --port PORT and send to that port"},
      {"one port asked for",
       812,
       "inetd",
       {9},
       failure + "; inetd (process 812) holds it: stop it, or listen on "
                 "another port with --port 7 --port 1 and send to that port"},
      {"a holder this user cannot see",
       0,
       "",
       {9, 1},
       failure + "; another program holds it (this user cannot see which): "
                 "stop it, or listen on another port with --port 7 and send "
                 "to that port"},
      {"a holder's odd name",
       40,
       "a\nb",
       {9},
       failure + "; a\\x0ab (process 40) holds it: stop it, or listen on "
                 "another port with --port 7 --port 1 and send to that port"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PortTakenText(failure, 9, c.pid, c.holder, c.asked), c.text)
        << c.name;
  }
}

}  // namespace
}  // namespace qitong::cli
