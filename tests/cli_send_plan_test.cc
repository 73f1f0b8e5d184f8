// send's plan from its options, with the system's answers made up: the
// rules between the options, the first problem each breach is reported
// with, and where the packets of a good plan go.
#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

#include "cli/core/ipv4.h"
#include "cli/core/parse.h"
#include "cli/core/platform.h"
#include "cli/core/send_plan.h"
#include "tests/cli_fake_lookups.h"
#include "tests/cli_test_support.h"

namespace qitong::cli {
namespace {

// The MAC that the ethers database gives for lab-pc3, expected in the label "00:11:22:33:44:77
// (lab-pc3)" near the end of WherePacketsGo.
constexpr MacAddress kEthersMac = {0x00, 0x11, 0x22, 0x33, 0x44, 0x77};

// A machine with one Ethernet interface (qw0, 192.0.2.1/24), one with
// neither an Ethernet address nor IPv4 (tun0), a resolver that knows one
// name, an ethers database with one machine, and a few files.
FakeLookups Lab() {
  FakeLookups lab;
  lab.interfaces = {{"qw0",
                     2,
                     true,
                     true,
                     false,
                     true,
                     MacAddress{2, 0, 0, 0, 0, 1},
                     {{0xC0000201, 24}}},
                    {"tun0", 3, true, true, false, false, {}, {}}};
  lab.hosts = {{"pc1.lab", 0xC000020B}};
  lab.ethers = {{"lab-pc3", kEthersMac}};
  // File names mapped to their contents. pw2.txt has a second, empty line, which makes it not a
  // password. "-" stands for standard input, whose address ends in a stray blank. lab.txt's first
  // line names its own broadcast without a port, and its second line names pc1.lab with port 7.
  lab.files = {{"pw.txt", "192.0.2.7\n"},
               {"pw-crlf.txt", "0a:0b:0c:0d:0e:0f\r\n"},
               {"pw2.txt", "192.0.2.7\n\n"},
               {"empty.pw", "\n"},
               {"-", "10.20.30.40 \n"},
               {"lab.txt",
                "00:11:22:33:44:55 pc1 192.0.2.255\n"
                "00:11:22:33:44:66 pc2 pc1.lab:7\n"}};
  return lab;
}

// When text has no newline, find returns npos and substr keeps the whole string, so a single
// problem compares as it is.
std::string FirstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

using Change = ChangeOf<SendOptions>;

// Every plan starts from one well-formed MAC target, so a case only has to add the option it
// tests. Cases that need no command-line target clear it inside their change.
SendOptions With(const Change& change) {
  SendOptions options;
  options.targets = {"00:11:22:33:44:55"};
  change(options);
  return options;
}

TEST(SendPlanTest, EachRuleStopsThePlanWithItsLine) {
  // Where frames cannot be had at all, that is said first, and alone.
  const auto raw = [](std::string line) {
    // Where the platform has no frames, every case that asks for frames expects the platform's own
    // reason, not the option rule it breaks. That shows the frame check comes before all the
    // others.
    return platform::kFrames
               ? line
               : std::string(platform::kWhyNoFrames) + "; send UDP instead";
  };
  // The first line of the plan's problems.
  const Refusal<SendOptions> cases[] = {
      {"raw with ipv6",
       [](SendOptions& o) {
         // The interface is given so that the only fault left is the pairing of --raw with --ipv6.
         // The same holds for the other cases that set qw0.
         o.raw = o.ipv6 = true;
         o.interface_name = "qw0";
       },
       raw("--raw and --ipv6 exclude each other")},
      {"raw alone", [](SendOptions& o) { o.raw = true; },
       raw("--raw needs --interface NAME")},
      {"also-raw alone", [](SendOptions& o) { o.also_raw = true; },
       raw("--also-raw needs --interface NAME")},
      {"also-raw with raw",
       [](SendOptions& o) {
         o.raw = o.also_raw = true;
         o.interface_name = "qw0";
       },
       raw("--raw and --also-raw exclude each other")},
      {"also-raw with ipv6",
       [](SendOptions& o) {
         o.also_raw = o.ipv6 = true;
         o.interface_name = "qw0";
       },
       raw("--also-raw and --ipv6 exclude each other")},
      {"also-raw on an interface without Ethernet",
       [](SendOptions& o) {
         o.also_raw = true;
         o.interface_name = "tun0";
       },
       raw("tun0 has no Ethernet address for --also-raw frames")},
      {"ipv6 alone", [](SendOptions& o) { o.ipv6 = true; },
       "--ipv6 needs --interface NAME"},
      {"ipv6 with --to",
       [](SendOptions& o) {
         o.ipv6 = true;
         o.interface_name = "qw0";
         o.to = "192.0.2.9";
       },
       "--to applies to IPv4 only, not with --raw or --ipv6"},
      {"raw with --port",
       [](SendOptions& o) {
         o.raw = true;
         o.interface_name = "qw0";
         o.port = "9";
       },
       raw("--port does not apply to --raw frames")},
      {"count", [](SendOptions& o) { o.count = "101"; },
       "--count 101 is out of range (1 to 100)"},
      {"interval", [](SendOptions& o) { o.interval_ms = "10001"; },
       "--interval 10001 is out of range (0 to 10000)"},
      {"password", [](SendOptions& o) { o.password = "1.2.3"; },
       NotAPassword("--password")},
      {"a password file with two lines",
       [](SendOptions& o) { o.password_file = "pw2.txt"; },
       NotAPassword("--password-file 'pw2.txt'")},
      {"a password file with a bad one",
       [](SendOptions& o) { o.password_file = "-"; },
       NotAPassword("--password-file standard input")},
      {"an empty password file",
       [](SendOptions& o) { o.password_file = "empty.pw"; },
       "--password-file 'empty.pw' holds no password"},
      {"a missing password file",
       [](SendOptions& o) { o.password_file = "gone.pw"; },
       "--password-file: cannot read gone.pw"},
      {"a password file too large",
       [](SendOptions& o) { o.password_file = "/dev/zero"; },
       "--password-file '/dev/zero' is larger than 256 bytes, too large for "
       "a password"},
      {"both password options",
       [](SendOptions& o) {
         o.password = "192.0.2.7";
         o.password_file = "pw.txt";
       },
       "--password and --password-file exclude each other"},
      {"password and targets both on standard input",
       [](SendOptions& o) {
         o.files = {"-"};
         o.password_file = "-";
       },
       "--password-file - and --file - cannot both read standard input"},
      {"unknown interface", [](SendOptions& o) { o.interface_name = "eth9"; },
       NoInterface("eth9")},
      {"raw on an interface without Ethernet",
       [](SendOptions& o) {
         o.raw = true;
         o.interface_name = "tun0";
       },
       raw("tun0 has no Ethernet address for --raw frames")},
      {"an interface without a broadcast",
       [](SendOptions& o) { o.interface_name = "tun0"; },
       "tun0 has no IPv4 broadcast address; give --to ADDRESS"},
      {"--to not found", [](SendOptions& o) { o.to = "nowhere.lab"; },
       "--to: cannot find the IPv4 address of 'nowhere.lab'"},
      {"--timeout without --wait", [](SendOptions& o) { o.timeout_s = "5"; },
       "--timeout applies to --wait only"},
      {"--wait not a host", [](SendOptions& o) { o.wait = "pc_1"; },
       "--wait 'pc_1' is not an IPv4 address or host name, with an optional "
       ":PORT"},
      {"--wait too long",
       [](SendOptions& o) {
         o.wait = "pc1.lab";
         o.timeout_s = "3601";
       },
       "--timeout 3601 is out of range (1 to 3600)"},
      {"a destination line with ipv6",
       [](SendOptions& o) {
         o.ipv6 = true;
         o.interface_name = "qw0";
         o.files = {"lab.txt"};
       },
       "lab.txt:1: a destination per line applies to IPv4 only"},
  };
  // Each case gets a fresh Lab because plans record their lookups in it, as the resolved count in
  // WherePacketsGo shows.
  for (const auto& c : cases) {
    FakeLookups lookups = Lab();
    const Result<SendPlan> plan = MakeSendPlan(With(c.change), lookups);
    ASSERT_FALSE(plan) << c.what;
    // Only the first line is compared, because a plan lists every problem it finds, one per line,
    // as the next test shows.
    EXPECT_EQ(FirstLine(plan.error()), c.problem) << c.what;
  }
}

// The three problems come back joined by newlines in the order checked: the target first, then
// --port, then --count. The plan does not stop at the first one.
TEST(SendPlanTest, EveryProblemIsReportedInTheOrderFound) {
  FakeLookups lookups = Lab();
  const Result<SendPlan> plan = MakeSendPlan(With([](SendOptions& o) {
                                               o.targets.push_back("00-11:22");
                                               o.port = "0";
                                               o.count = "0";
                                             }),
                                             lookups);
  ASSERT_FALSE(plan);
  // Where an ethers database exists, the MAC message also offers a host name.
  EXPECT_EQ(plan.error(),
            "'00-11:22' is not a MAC address (00:11:22:33:44:55, "
            "00-11-22-33-44-55, 0011.2233.4455 or 001122334455)" +
                std::string(platform::kEthers
                                ? " or a host name to look up in /etc/ethers"
                                : "") +
                "\n--port 0 is out of range (1 to 65535)"
                "\n--count 0 is out of range (1 to 100)");
}

TEST(SendPlanTest, ThePasswordFromAnOptionOrAFile) {
  const struct {
    const char* what;
    Change change;
    std::vector<std::uint8_t> password;
  } cases[] = {
      {"--password",
       [](SendOptions& o) { o.password = "192.0.2.7"; },
       {192, 0, 2, 7}},
      {"a file with a newline",
       [](SendOptions& o) { o.password_file = "pw.txt"; },
       {192, 0, 2, 7}},
      {"a file with a CR LF",
       [](SendOptions& o) { o.password_file = "pw-crlf.txt"; },
       {10, 11, 12, 13, 14, 15}},
  };
  for (const auto& c : cases) {
    FakeLookups lookups = Lab();
    const Result<SendPlan> plan = MakeSendPlan(With(c.change), lookups);
    ASSERT_TRUE(plan) << c.what << ": " << plan.error();
    EXPECT_EQ(plan->password, c.password) << c.what;
    // The datagram is the 102-byte Magic Packet followed by the password's bytes: 4 for the
    // address form and 6 for the MAC form. So the sizes are 106 and 108.
    const std::string bytes = Bytes(*plan, plan->datagrams[0]);
    ASSERT_EQ(bytes.size(), 102 + c.password.size()) << c.what;
    EXPECT_EQ(bytes.substr(102),
              std::string(c.password.begin(), c.password.end()))
        << c.what;
  }
}

TEST(SendPlanTest, NoMessageShowsWhatAPasswordFileHolds) {
  // Standard input holds "10.20.30.40 " (a blank too many): neither the
  // password's reader nor the targets' may show it.
  const Change changes[] = {
      [](SendOptions& o) { o.password_file = "-"; },
      [](SendOptions& o) {
        o.password_file = "-";
        o.files = {"-"};
      },
  };
  for (const Change& change : changes) {
    FakeLookups lookups = Lab();
    const Result<SendPlan> plan = MakeSendPlan(With(change), lookups);
    ASSERT_FALSE(plan);
    // Only a prefix of the content is searched, so even a partial echo of the file would fail the
    // test.
    EXPECT_EQ(plan.error().find("10.20.30"), std::string::npos) << plan.error();
  }
}

TEST(SendPlanTest, WherePacketsGo) {
  FakeLookups lookups = Lab();
  const Result<SendPlan> limited =
      MakeSendPlan(With([](SendOptions&) {}), lookups);
  ASSERT_TRUE(limited) << limited.error();
  ASSERT_EQ(limited->datagrams.size(), 1U);
  // With no interface and no --to, the datagram goes to the limited broadcast on the default port
  // 9.
  EXPECT_EQ(Destination(*limited, limited->datagrams[0]), "255.255.255.255:9");
  // 102 bytes: a Magic Packet with no password after it.
  EXPECT_EQ(Bytes(*limited, limited->datagrams[0]).size(), 102U);

  // This gives three targets in this order: the MAC from With, then lab.txt's two lines. All go
  // out on qw0.
  const Result<SendPlan> directed = MakeSendPlan(With([](SendOptions& o) {
                                                   o.interface_name = "qw0";
                                                   o.files = {"lab.txt"};
                                                   o.count = "3";
                                                   o.password = "192.0.2.7";
                                                   o.wait = "pc1.lab";
                                                 }),
                                                 lookups);
  ASSERT_TRUE(directed) << directed.error();
  // --count 3 does not multiply the entries. datagrams holds one round, one per target, and the
  // number of rounds is kept apart in count.
  ASSERT_EQ(directed->datagrams.size(), 3U);
  // The interface's broadcast, unless a line names its own destination.
  EXPECT_EQ(Destination(*directed, directed->datagrams[0]), "192.0.2.255:9");
  EXPECT_EQ(Destination(*directed, directed->datagrams[1]), "192.0.2.255:9");
  EXPECT_EQ(Destination(*directed, directed->datagrams[2]), "192.0.2.11:7");
  // 106 = 102 + the 4 bytes of the address-form password.
  EXPECT_EQ(Bytes(*directed, directed->datagrams[2]).size(), 106U);
  EXPECT_EQ(directed->count, 3);
  // --interval was not given, so the default of 100 ms applies.
  EXPECT_EQ(directed->interval_ms, 100);
  ASSERT_TRUE(directed->wait);
  // --wait named no port, so 22 is added, and --timeout was not given, so the wait lasts 60 000
  // ms.
  EXPECT_EQ(directed->wait->text, "pc1.lab:22");
  EXPECT_EQ(directed->wait->timeout_ms, 60000);
  // pc1.lab is asked for twice (--wait, a line) but looked up once.
  EXPECT_EQ(lookups.resolved, 2);  // pc1.lab, 192.0.2.255

  if (platform::kFrames) {
    const Result<SendPlan> frame = MakeSendPlan(With([](SendOptions& o) {
                                                  o.raw = true;
                                                  o.interface_name = "qw0";
                                                }),
                                                lookups);
    ASSERT_TRUE(frame) << frame.error();
    EXPECT_EQ(Destination(*frame, frame->datagrams[0]),
              "qw0 ff:ff:ff:ff:ff:ff type 0x0842");
    // The 14-byte Ethernet header is the broadcast destination, then qw0's MAC 02:00:00:00:00:01
    // as the source, then the type 0x0842 shown by Destination.
    EXPECT_EQ(Bytes(*frame, frame->datagrams[0]).substr(0, 14),
              std::string("\xFF\xFF\xFF\xFF\xFF\xFF\x02\x00\x00\x00\x00\x01"
                          "\x08\x42",
                          14));
  }
  // A name in place of a MAC is looked up only where an ethers database exists. The label then
  // shows the name after the MAC.
  if (platform::kEthers) {
    const Result<SendPlan> named = MakeSendPlan(
        With([](SendOptions& o) { o.targets = {"lab-pc3"}; }), lookups);
    ASSERT_TRUE(named) << named.error();
    EXPECT_EQ(Label(named->datagrams[0]), "00:11:22:33:44:77 (lab-pc3)");
    const Result<SendPlan> unknown = MakeSendPlan(
        With([](SendOptions& o) { o.targets = {"lab-pc9"}; }), lookups);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(),
              "'lab-pc9' is not a MAC address (00:11:22:33:44:55, "
              "00-11-22-33-44-55, 0011.2233.4455 or 001122334455) nor a host "
              "name in /etc/ethers");
  }
  // A target given as a MAC carries no name, so its label is the MAC alone.
  EXPECT_EQ(Label(limited->datagrams[0]), "00:11:22:33:44:55");
}

// --also-raw: each target's datagram, where it would go without the
// option, then its frame on the interface, in every round.
TEST(SendPlanTest, AlsoRawSendsTheDatagramThenTheFrame) {
  // Without frames, --also-raw is refused outright, as the first test shows, so there is no plan
  // to check.
  if (!platform::kFrames) GTEST_SKIP() << "no frames on this platform";
  FakeLookups lookups = Lab();
  const Result<SendPlan> plan = MakeSendPlan(With([](SendOptions& o) {
                                               o.also_raw = true;
                                               o.interface_name = "qw0";
                                               o.targets.clear();
                                               o.files = {"lab.txt"};
                                               o.port = "7";
                                               o.count = "2";
                                             }),
                                             lookups);
  ASSERT_TRUE(plan) << plan.error();
  // The plan keeps UDP as its transport and marks the extra frames with also_raw. Each frame entry
  // carries kRaw itself.
  EXPECT_EQ(plan->transport, Transport::kUdp4);
  EXPECT_TRUE(plan->also_raw);
  EXPECT_EQ(plan->count, 2);
  const std::string frame = "qw0 ff:ff:ff:ff:ff:ff type 0x0842";
  const struct {
    Transport transport;
    std::string destination;
    std::string mac;
    std::size_t bytes;
  } expected[] = {
      {Transport::kUdp4, "192.0.2.255:7", "00:11:22:33:44:55", 102},
      {Transport::kRaw, frame, "00:11:22:33:44:55", 116},
      {Transport::kUdp4, "192.0.2.11:7", "00:11:22:33:44:66", 102},
      {Transport::kRaw, frame, "00:11:22:33:44:66", 116},
  };
  ASSERT_EQ(plan->datagrams.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const Outgoing& out = plan->datagrams[i];
    EXPECT_EQ(out.transport, expected[i].transport) << i;
    EXPECT_EQ(Destination(*plan, out), expected[i].destination) << i;
    EXPECT_EQ(FormatMac(out.mac), expected[i].mac) << i;
    const std::string bytes = Bytes(*plan, out);
    // i & ~1 clears the low bit, so each entry is compared with the datagram that starts its pair.
    // For example, i = 3 gives 2. Each datagram is compared with itself.
    EXPECT_EQ(bytes.size(), expected[i].bytes) << i;
    // The frame carries the same Magic Packet as its datagram.
    EXPECT_EQ(bytes.substr(bytes.size() - 102),
              Bytes(*plan, plan->datagrams[i & ~std::size_t{1}]))
        << i;
  }
}

}  // namespace
}  // namespace qitong::cli
