// scan's plan without a network: the ranges it reads, and which addresses
// of which connected subnets a command line asks for (and each refusal's
// line).
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/core/ipv4.h"
#include "cli/core/scan_plan.h"
#include "tests/cli_test_support.h"

namespace qitong::cli {
namespace {

// The same MAC on every interface of the made-up machine; these plans look only at addresses.
constexpr MacAddress kOurMac = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};

TEST(ScanRangeTest, AddressesAndCidrsToTheirFirstAndLast) {
  const struct {
    const char* text;
    const char* first;  // nullptr: refused, `last` is the message
    const char* last;
    int prefix;
  } cases[] = {
      {"192.0.2.7", "192.0.2.7", "192.0.2.7", 32},
      {"192.0.2.0/24", "192.0.2.0", "192.0.2.255", 24},
      {"192.0.2.77/24", "192.0.2.0", "192.0.2.255", 24},  // as ip addr shows
      {"198.18.0.0/15", "198.18.0.0", "198.19.255.255", 15},
      {"0.0.0.0/0", "0.0.0.0", "255.255.255.255", 0},
      {"192.0.2.0/33", nullptr,
       "'192.0.2.0/33': prefix length 33 is out of range (0 to 32)", 0},
      {"192.0.2.0/", nullptr, "'192.0.2.0/': prefix length", 0},
      {"192.0.2/24", nullptr,
       "'192.0.2/24' is not an IPv4 address or range (192.0.2.7, "
       "192.0.2.0/24)",
       0},
      {"192.0.2.0/24/8", nullptr, "'192.0.2.0/24/8': prefix length", 0},
      {"pc1", nullptr, "'pc1' is not an IPv4 address or range", 0},
  };
  for (const auto& c : cases) {
    const Result<Ipv4Range> range = ParseIpv4Range(c.text);
    if (c.first == nullptr) {
      ASSERT_FALSE(range) << c.text;
      // rfind from position 0 can only match at the start, so 0 means the message begins with the
      // expected text.
      EXPECT_EQ(range.error().rfind(c.last, 0), 0u)
          << c.text << ": " << range.error();
      continue;
    }
    ASSERT_TRUE(range) << c.text << ": " << range.error();
    EXPECT_EQ(FormatIpv4(range->first), c.first) << c.text;
    EXPECT_EQ(FormatIpv4(range->last), c.last) << c.text;
    EXPECT_EQ(range->prefix, c.prefix) << c.text;
  }
}

// An interface entry that is up and carries broadcasts unless told otherwise, always with kOurMac.
NetworkInterface Link(const char* name, unsigned index,
                      std::vector<NetworkInterface::Ipv4> ipv4, bool up = true,
                      bool broadcast = true) {
  NetworkInterface entry;
  entry.name = name;
  entry.index = index;
  entry.up = up;
  entry.broadcast = broadcast;
  entry.mac = kOurMac;
  entry.ipv4 = std::move(ipv4);
  return entry;
}

// A machine on two LANs (two addresses on the first), a tunnel, a wide
// network, a link that is down, and loopback.
std::vector<NetworkInterface> Machine() {
  // Loopback is up but carries no broadcasts, and is flagged loopback as well.
  NetworkInterface lo = Link("lo", 1, {{Ip("127.0.0.1"), 8}}, true, false);
  lo.loopback = true;
  // The order matters: later tests change entries by index, with [1] as eth0, [2] as wlan0 and [4]
  // as wide0.
  return {lo,
          Link("eth0", 2, {{Ip("192.0.2.1"), 24}, {Ip("192.0.2.200"), 24}}),
          Link("wlan0", 3, {{Ip("198.51.100.1"), 25}}),
          Link("tun0", 4, {{Ip("10.8.0.2"), 24}}, true, false),
          Link("wide0", 5, {{Ip("10.0.0.1"), 8}}),
          Link("down0", 6, {{Ip("203.0.113.1"), 24}}, false)};
}

// Where the fake routing table sends what is not connected.
std::optional<std::string> WayOut(std::uint32_t address) {
  if ((address >> 24) == 100) return std::nullopt;  // no route at all
  return "eth0";
}

// Each segment as "name network/prefix from source to broadcast: count first..last; ", where first
// and last are the ends of its address list as held.
std::string Shown(const ScanPlan& plan) {
  std::string text;
  for (const ScanSegment& segment : plan.segments) {
    text += segment.interface_name + " " + FormatIpv4(segment.network) + "/" +
            std::to_string(segment.prefix) + " from " +
            FormatIpv4(segment.source) + " to " +
            FormatIpv4(segment.broadcast) + ": " +
            std::to_string(segment.addresses.size());
    if (!segment.addresses.empty()) {
      text += " " + FormatIpv4(segment.addresses.front()) + ".." +
              FormatIpv4(segment.addresses.back());
    }
    text += "; ";
  }
  return text;
}

// Each want is the start of Shown(plan) or of the error, so a long problem text needs to match
// only its opening words.
TEST(ScanPlanTest, EachCommandLineToItsSegmentsOrItsFirstProblem) {
  const struct {
    // Counts worked: eth0's /24 has 256 addresses. Taking out .0, the broadcast .255, and this
    // machine's .1 and .200 leaves 252, from .2 to .254.
    const char* what;
    // The /28 plus .7: its 16 addresses less .0 and the own .1 leave 14, from .2 to .15. The .7
    // lies inside, so it is asked once. The .15 is kept because the segment's broadcast is the
    // /24's .255. Segments follow the order the ranges were given, so wlan0 comes before eth0.
    std::vector<std::string> ranges;
    std::string interface_name;
    const char* want;  // Shown(plan), or the start of the problem lines
    // Stands for --large. By the cases below, it lets a range wider than a /16 through, up to a
    // /12.
    bool large = false;
  } cases[] = {
      {"one interface's subnet, without this machine's two addresses",
       {},
       "eth0",
       "eth0 192.0.2.0/24 from 192.0.2.1 to 192.0.2.255: 252 "
       "192.0.2.2..192.0.2.254; "},
      {"a range and an address of it, asked once each",
       {"192.0.2.0/28", "192.0.2.7"},
       "",
       "eth0 192.0.2.0/24 from 192.0.2.1 to 192.0.2.255: 14 "
       "192.0.2.2..192.0.2.15; "},
      {"ranges on two interfaces, each with its own broadcast",
       {"198.51.100.5", "192.0.2.9"},
       "",
       "wlan0 198.51.100.0/25 from 198.51.100.1 to 198.51.100.127: 1 "
       "198.51.100.5..198.51.100.5; eth0 192.0.2.0/24 from 192.0.2.1 to "
       "192.0.2.255: 1 192.0.2.9..192.0.2.9; "},
      {"a /15 with --large",
       {"10.0.0.0/15"},
       "",
       "wide0 10.0.0.0/8 from 10.0.0.1 to 10.255.255.255: 131070 "
       "10.0.0.2..10.1.255.255; ",
       true},
      {"a /15 without it",
       {"10.0.0.0/15"},
       "",
       "'10.0.0.0/15' is wider than a /16 (131,072 addresses): name a "
       "narrower range, or give --large to scan it all"},
      {"wider than even --large allows",
       {"10.0.0.0/11"},
       "",
       "'10.0.0.0/11' is wider than a /12 (2,097,152 addresses), more than "
       "scan asks in one run: name narrower ranges",
       true},
      {"routed: the interface it would leave by",
       {"192.0.3.0/24"},
       "",
       "'192.0.3.0/24' is not on a directly connected subnet: a routed "
       "host's MAC address cannot be learned from here (it would leave by "
       "eth0, for a router to pass on)"},
      {"no route at all",
       {"100.64.0.1"},
       "",
       "'100.64.0.1' is not on a directly connected subnet: a routed host's "
       "MAC address cannot be learned from here (there is no route to it)"},
      {"a subnet whose link is down is not connected",
       {"203.0.113.9"},
       "",
       "'203.0.113.9' is not on a directly connected subnet"},
      {"wider than the subnet it starts in",
       {"198.51.100.0/24"},
       "",
       "'198.51.100.0/24' is wider than wlan0's subnet 198.51.100.0/25: scan "
       "the subnet, or a part of it"},
      {"on another interface than --interface",
       {"192.0.2.9"},
       "wlan0",
       "'192.0.2.9' is on eth0's subnet 192.0.2.0/24, not on wlan0's: name "
       "--interface eth0 or leave it out"},
      {"this machine's own address",
       {"192.0.2.200"},
       "",
       "'192.0.2.200' is this machine's own address on eth0"},
      {"a broadcast address",
       {"198.51.100.127"},
       "",
       "'198.51.100.127' is the broadcast address of 198.51.100.0/25, not a "
       "host's"},
      {"a subnet's own address",
       {"192.0.2.0"},
       "",
       "'192.0.2.0' is the address of the subnet 192.0.2.0/24 itself, not a "
       "host's"},
      {"a range with nothing in it but this machine",
       {"192.0.2.0/31"},
       "",
       "no address to ask: the ranges hold only this machine's own "
       "addresses"},
      {"a tunnel",
       {},
       "tun0",
       "'tun0' carries no broadcasts: there is no segment to scan on it"},
      {"a link that is down", {}, "down0", "'down0' is down"},
      {"an interface there is not", {}, "eth9", "no network "},
  };
  for (const auto& c : cases) {
    // Fresh options per case; every field not set keeps its default.
    ScanOptions options;
    options.ranges = c.ranges;
    options.interface_name = c.interface_name;
    options.large = c.large;
    const Result<ScanPlan> plan = MakeScanPlan(options, Machine(), WayOut);
    // A failed plan is judged by its error text and a made plan by its Shown form, giving one
    // string for the prefix check either way.
    const std::string got = plan ? Shown(*plan) : plan.error();
    EXPECT_EQ(got.rfind(c.want, 0), 0u) << c.what << ":\n" << got;
  }
}

TEST(ScanPlanTest, EveryNumberOutOfItsRangeAtOnce) {
  // Three number options are wrong at once. The error lists each on its own line, rate first, then
  // retries, then reply-timeout, instead of stopping at the first.
  ScanOptions options;
  options.interface_name = "eth0";
  options.rate = "0";
  options.retries = "10";
  options.reply_ms = "x";
  const Result<ScanPlan> plan = MakeScanPlan(options, Machine(), WayOut);
  ASSERT_FALSE(plan);
  EXPECT_EQ(plan.error().rfind("--rate 0 is out of range (1 to 10000)\n"
                               "--retries 10 is out of range (0 to 9)\n"
                               "--reply-timeout",
                               0),
            0u)
      << plan.error();
}

// Interface names come from the system, which takes any bytes but '/'
// and blanks: every message that names one gives it escaped, so that no
// name moves the cursor or retitles the terminal.
TEST(ScanPlanTest, InterfaceNamesInMessagesAreEscaped) {
  // Control bytes are put into eth0's, wlan0's and wide0's names by their index in Machine(). The
  // route's interface name carries one too.
  std::vector<NetworkInterface> machine = Machine();
  machine[1].name = "eth\x1b[2J0";
  machine[2].name = "wl\aan0";
  machine[4].name = "wide\x1b]0;x\a0";
  const auto way_out = [](std::uint32_t) -> std::optional<std::string> {
    return std::string("rt\x1b[1m0");
  };
  const struct {
    std::vector<std::string> ranges;
    std::string interface_name;
    const char* want;  // in the first problem line, or the first note
  } cases[] = {
      {{"192.0.3.0/24"}, "", "it would leave by rt\\x1b[1m0,"},
      {{"198.51.100.0/24"}, "", "wider than wl\\x07an0's subnet"},
      {{"192.0.2.9"},
       "wl\aan0",
       "on eth\\x1b[2J0's subnet 192.0.2.0/24, "
       "not on wl\\x07an0's: name --interface "
       "eth\\x1b[2J0"},
      {{"192.0.2.200"}, "", "own address on eth\\x1b[2J0"},
      {{}, "", "wide\\x1b]0;x\\x070's subnet 10.0.0.0/8 is left out"},
  };
  for (const auto& c : cases) {
    ScanOptions options;
    options.ranges = c.ranges;
    options.interface_name = c.interface_name;
    const Result<ScanPlan> plan = MakeScanPlan(options, machine, way_out);
    // The first note when a plan is made, otherwise the error. The last case plans with no range,
    // so its name shows up in the note about wide0's subnet.
    const std::string got =
        plan ? (plan->notes.empty() ? "" : plan->notes.front()) : plan.error();
    EXPECT_NE(got.find(c.want), std::string::npos) << got;
    // Each control byte must come out as a backslash-x escape with two hex digits, leaving no ESC
    // or BEL byte in the text.
    EXPECT_EQ(got.find_first_of("\x1b\a"), std::string::npos) << got;
  }
}

// Without ranges, every LAN: a network too wide is left out with a note,
// not a refusal of the rest.
TEST(ScanPlanTest, EveryConnectedSubnetWhenNoRangeIsGiven) {
  // Default options and no range: only eth0 and wlan0 get segments. lo is loopback, tun0 carries
  // no broadcasts and down0 is down, while wide0's /8 is only noted.
  const Result<ScanPlan> plan = MakeScanPlan({}, Machine(), WayOut);
  ASSERT_TRUE(plan) << plan.error();
  // wlan0's /25 holds 128 addresses. Less .0, the broadcast .127 and the own .1, that leaves 125,
  // from .2 to .126.
  EXPECT_EQ(Shown(*plan),
            "eth0 192.0.2.0/24 from 192.0.2.1 to 192.0.2.255: 252 "
            "192.0.2.2..192.0.2.254; wlan0 198.51.100.0/25 from 198.51.100.1 "
            "to 198.51.100.127: 125 198.51.100.2..198.51.100.126; ");
  ASSERT_EQ(plan->notes.size(), 1u);
  EXPECT_EQ(plan->notes[0],
            "wide0's subnet 10.0.0.0/8 is left out: it is wider than a /12 "
            "(16,777,216 addresses); name the part of it to scan");
  // Without --large, a /15 would be left out too, and say how to have it.
  std::vector<NetworkInterface> wider = Machine();
  // Narrowed to a /15, wide0 falls under the /16 limit that --large lifts, so its note ends by
  // naming --large.
  wider[4].ipv4 = {{Ip("10.0.0.1"), 15}};
  const Result<ScanPlan> left = MakeScanPlan({}, wider, WayOut);
  ASSERT_TRUE(left) << left.error();
  EXPECT_EQ(left->notes.at(0),
            "wide0's subnet 10.0.0.0/15 is left out: it is wider than a /16 "
            "(131,072 addresses); name the part of it to scan, or give "
            "--large");
  // Settings when no option is given: 2000 µs between requests, two tries, 500 ms each.
  EXPECT_EQ(plan->settings.pace_us, 2000);
  EXPECT_EQ(plan->settings.tries, 2);
  EXPECT_EQ(plan->settings.try_us, 500'000);

  // On a machine with no LAN at all, there is nothing to do.
  const Result<ScanPlan> none =
      MakeScanPlan({}, {Machine()[0], Machine()[3]}, WayOut);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(),
            "no interface that is up has an IPv4 subnet with a broadcast "
            "address: there is nothing to scan");
}

}  // namespace
}  // namespace qitong::cli
