// status's plan and report without a network: which hosts a command line
// and its files give, the rules between the options with the line each
// breach is reported with, and what is printed for the verdicts.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cli/core/ipv4.h"
#include "cli/core/platform.h"
#include "cli/core/status_plan.h"
#include "cli/core/status_report.h"
#include "tests/cli_fake_lookups.h"

namespace qitong::cli {
namespace {

constexpr MacAddress kEthersMac = {0x00, 0x11, 0x22, 0x33, 0x44, 0x77};

// A resolver that knows pc1.lab, pc2 and lab-pc3 (also in the ethers
// database), and a few files.
FakeLookups Lab() {
  FakeLookups lab;
  lab.hosts = {
      {"pc1.lab", 0xC000020B}, {"pc2", 0xC000020C}, {"lab-pc3", 0xC000020D}};
  lab.ethers = {{"lab-pc3", kEthersMac}};
  lab.files = {{"lab.txt",
                "00:11:22:33:44:55 pc1.lab 192.0.2.255\n"
                "# a comment\n"
                "00:11:22:33:44:66 pc2\n"
                "192.0.2.14\n"},
               {"names.txt", "lab-pc3 192.0.2.255\n"},
               {"nameless.txt",
                "00:11:22:33:44:55 pc1.lab\n"
                "00:11:22:33:44:66 192.0.2.255\n"
                "00:11:22:33:44:77\n"},
               {"unknown.txt", "00:11:22:33:44:55 pc9\n"},
               {"empty.txt", "\n# nothing\n"}};
  return lab;
}

using Change = std::function<void(StatusOptions&)>;

// One host, over TCP: the rules hold for both probes.
StatusOptions With(const Change& change) {
  StatusOptions options;
  options.hosts = {"192.0.2.11"};
  options.port = "7";
  change(options);
  return options;
}

// Unlike the send tests, the whole error is compared here, so a case that breaks two rules would
// list both lines.
TEST(StatusPlanTest, EachProblemIsReportedWithItsLines) {
  // The message for a line without a host. % is replaced by the line's number. Where an ethers
  // database exists, it also offers the HOST form.
  const std::string nameless =
      std::string("nameless.txt:%: no host to probe (a line is ") +
      (platform::kEthers ? "MAC NAME [ADDRESS[:PORT]] or HOST [ADDRESS[:PORT]])"
                         : "MAC NAME [ADDRESS[:PORT]])");
  // Only single-digit line numbers fit, which is enough for nameless.txt.
  const auto at = [&](char line) {
    std::string text = nameless;
    text[text.find('%')] = line;
    return text;
  };
  const struct {
    const char* what;
    Change change;
    std::string error;
  } cases[] = {
      {"ICMP echo, where it is built, reads the hosts",
       [](StatusOptions& o) {
         // Clearing --port selects ICMP echo. This case checks that hosts are still parsed on that
         // path.
         o.port.clear();
         o.hosts = {"pc 1"};
       },
       "'pc 1' is not a host name or IPv4 address"},
      {"no host", [](StatusOptions& o) { o.hosts.clear(); },
       "no host: give host names, IPv4 addresses or -f FILE"},
      {"files without a host",
       [](StatusOptions& o) {
         o.hosts.clear();
         // empty.txt holds only a blank line and a comment, so the files give no host, and the
         // message differs from the one for no arguments at all.
         o.files = {"empty.txt"};
       },
       "no host to probe in the files given"},
      {"a MAC address is no host",
       [](StatusOptions& o) { o.hosts = {"00:11:22:33:44:55"}; },
       "'00:11:22:33:44:55' is a MAC address; status probes a host name or "
       "IPv4 address"},
      {"neither name nor address",
       [](StatusOptions& o) {
         o.hosts = {"pc 1", "192.0.2.256."};
       },
       "'pc 1' is not a host name or IPv4 address\n'192.0.2.256.' is not a "
       "host name or IPv4 address"},
      {"a name that does not resolve",
       [](StatusOptions& o) { o.hosts = {"pc9"}; },
       "cannot find the IPv4 address of 'pc9'"},
      {"a file line's name that does not resolve, with its line",
       [](StatusOptions& o) { o.files = {"unknown.txt"}; },
       "unknown.txt:1: cannot find the IPv4 address of 'pc9'"},
      {"lines with no host, each with its line",
       [](StatusOptions& o) { o.files = {"nameless.txt"}; },
       at('2') + "\n" + at('3')},
      {"a file that cannot be read",
       [](StatusOptions& o) { o.files = {"missing.txt"}; },
       "cannot read missing.txt"},
      {"a file too large", [](StatusOptions& o) { o.files = {"/dev/zero"}; },
       "/dev/zero is larger than 64 MiB, too large for a list of targets"},
      {"port 0", [](StatusOptions& o) { o.port = "0"; },
       "--port 0 is out of range (1 to 65535)"},
      {"--parallel 0", [](StatusOptions& o) { o.parallel = "0"; },
       "--parallel 0 is out of range (1 to 256)"},
      {"--parallel above its limit",
       [](StatusOptions& o) { o.parallel = "257"; },
       "--parallel 257 is out of range (1 to 256)"},
      {"--rate above its limit", [](StatusOptions& o) { o.rate = "1001"; },
       "--rate 1001 is out of range (1 to 1000)"},
      {"--rate not a number", [](StatusOptions& o) { o.rate = "fast"; },
       "--rate 'fast' is not a number (1 to 1000)"},
      {"--timeout 0", [](StatusOptions& o) { o.timeout_s = "0"; },
       "--timeout 0 is out of range (1 to 3600)"},
      {"--accepted-only without --port",
       [](StatusOptions& o) {
         o.accepted_only = true;
         o.port.clear();
       },
       "--accepted-only applies to --port only"},
  };
  // A fresh Lab each time, since plans count their lookups in it.
  for (const auto& c : cases) {
    FakeLookups lookups = Lab();
    const StatusOptions options = With(c.change);
    const Result<StatusPlan> plan = MakeStatusPlan(options, lookups);
    ASSERT_FALSE(plan.ok()) << c.what;
    EXPECT_EQ(plan.error(), c.error) << c.what;
  }
}

TEST(StatusPlanTest, TheHostsOfArgumentsAndFilesInOrder) {
  FakeLookups lookups = Lab();
  StatusOptions options;
  options.hosts = {"192.0.2.11", "pc2"};
  options.files = {"lab.txt"};
  // names.txt's line starts with a name rather than a MAC, which is read only where an ethers
  // database can supply lab-pc3's MAC.
  if (platform::kEthers) options.files.push_back("names.txt");
  options.port = "22";
  const Result<StatusPlan> plan = MakeStatusPlan(options, lookups);
  ASSERT_TRUE(plan.ok()) << plan.error();
  std::string shown;
  for (const StatusTarget& target : plan->targets) {
    shown += target.host + " " + FormatIpv4(target.address) + " " +
             (target.mac ? FormatMac(*target.mac) : "-") + "\n";
  }
  EXPECT_EQ(
      shown,
      std::string("192.0.2.11 192.0.2.11 -\n"
                  "pc2 192.0.2.12 -\n"
                  "pc1.lab 192.0.2.11 00:11:22:33:44:55\n"
                  "pc2 192.0.2.12 00:11:22:33:44:66\n"
                  "192.0.2.14 192.0.2.14 -\n") +
          (platform::kEthers ? "lab-pc3 192.0.2.13 00:11:22:33:44:77\n" : ""));
  // Each name once.
  EXPECT_EQ(lookups.resolved, platform::kEthers ? 5 : 4);
  EXPECT_EQ(plan->port, 22);
}

// Pace is the gap between requests in µs. The default of 10 000 µs is 100 a second, and --rate
// 1000 gives 1 000 µs. --wait sets tries to 0 and the deadline to 60 s unless --timeout is given.
TEST(StatusPlanTest, TheScheduleFromTheOptions) {
  const struct {
    const char* what;
    Change change;
    int parallel;
    std::int64_t pace_us;
    int tries;
    std::int64_t deadline_us;
  } cases[] = {
      {"the defaults: two tries, 3 s", [](StatusOptions&) {}, 64, 10'000, 2,
       3'000'000},
      {"--rate and --parallel",
       [](StatusOptions& o) {
         o.rate = "1000";
         o.parallel = "8";
       },
       8, 1'000, 2, 3'000'000},
      {"--timeout", [](StatusOptions& o) { o.timeout_s = "10"; }, 64, 10'000, 2,
       10'000'000},
      {"--wait: a try after another, 60 s",
       [](StatusOptions& o) { o.wait = true; }, 64, 10'000, 0, 60'000'000},
      {"--wait --timeout",
       [](StatusOptions& o) {
         o.wait = true;
         o.timeout_s = "5";
       },
       64, 10'000, 0, 5'000'000},
  };
  for (const auto& c : cases) {
    FakeLookups lookups = Lab();
    const StatusOptions options = With(c.change);
    const Result<StatusPlan> plan = MakeStatusPlan(options, lookups);
    ASSERT_TRUE(plan.ok()) << c.what << ": " << plan.error();
    EXPECT_EQ(plan->settings.parallel, c.parallel) << c.what;
    EXPECT_EQ(plan->settings.pace_us, c.pace_us) << c.what;
    EXPECT_EQ(plan->settings.tries, c.tries) << c.what;
    EXPECT_EQ(plan->settings.try_us, 1'000'000) << c.what;
    EXPECT_EQ(plan->settings.deadline_us, c.deadline_us) << c.what;
  }
}

// Each expected value equals the larger of two sums: the paced requests, two per target, plus 2 s,
// or 3 s for each round of parallel targets. For example, 65 targets at 64 parallel make 2 rounds,
// 6 s, which is more than 1.3 s + 2 s.
TEST(StatusPlanTest, TheDefaultDeadlineLeavesEveryTargetItsTries) {
  const struct {
    std::size_t targets;
    int parallel;
    std::int64_t pace_us;
    std::int64_t deadline_us;
  } cases[] = {
      {1, 64, 10'000, 3'000'000},
      {64, 64, 10'000, 3'280'000},      // 128 requests paced: 1.28 s + 2 s
      {65, 64, 10'000, 6'000'000},      // two rounds
      {200, 64, 1'000, 12'000'000},     // four rounds
      {10, 64, 1'000'000, 22'000'000},  // --rate 1: 20 requests and 2 s
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DefaultDeadlineUs(c.targets, c.parallel, c.pace_us),
              c.deadline_us)
        << c.targets << " targets";
  }
}

// Below 100 ms one decimal is shown; from 100 ms on, whole milliseconds. 99 950 µs rounds up to
// 100 and so loses its decimal.
TEST(StatusReportTest, RoundTripTimes) {
  const struct {
    std::int64_t us;
    const char* shown;
  } cases[] = {
      {0, "0.0 ms"},       {412, "0.4 ms"},    {12'345, "12.3 ms"},
      {99'949, "99.9 ms"}, {99'950, "100 ms"}, {1'043'600, "1044 ms"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatRtt(c.us), c.shown) << c.us;
}

// Widths are terminal columns: two for each CJK or full-width character, none for a combining
// accent, and one for each character of an escaped byte.
TEST(StatusReportTest, DisplayWidths) {
  EXPECT_EQ(DisplayWidth(""), 0u);
  EXPECT_EQ(DisplayWidth("pc1.lab"), 7u);
  EXPECT_EQ(DisplayWidth("打印机.lab"), 10u);  // three wide characters
  EXPECT_EQ(DisplayWidth("café"), 4u);
  EXPECT_EQ(DisplayWidth("cafe\xCC\x81"), 4u);  // a combining accent
  EXPECT_EQ(DisplayWidth("ＡＢ"), 4u);          // full-width letters
  EXPECT_EQ(DisplayWidth("\\xff"), 4u);         // as Escaped shows a byte
}

// Verdicts for an up target with its round-trip time and for a down one, which shows no time.
Verdict Up(std::int64_t rtt_us) { return {TargetState::kUp, rtt_us, 1}; }
Verdict Down() { return {TargetState::kDown, 0, 2}; }

// The line is the host as given, its address, the state and, only when up, the time.
TEST(StatusReportTest, OneLineATarget) {
  EXPECT_EQ(StatusLine({"pc1", std::nullopt, 0xC000020B}, Up(412)),
            "pc1 192.0.2.11 up 0.4 ms\n");
  EXPECT_EQ(StatusLine({"192.0.2.12", std::nullopt, 0xC000020C}, Down()),
            "192.0.2.12 192.0.2.12 down\n");
}

// Padding follows display width, so the 13-byte 打印机.lab fills 10 of the 12 columns. A target
// without a MAC leaves that column blank.
TEST(StatusReportTest, TheTableAlignsItsColumns) {
  const std::vector<StatusTarget> targets = {
      {"pc1", MacAddress{0, 0x11, 0x22, 0x33, 0x44, 0x55}, 0xC000020B},
      {"打印机.lab", std::nullopt, 0xC0000264},
      {"192.0.2.9", std::nullopt, 0xC0000209},
  };
  EXPECT_EQ(StatusTable(targets, {Up(412), Up(12'345), Down()}),
            "HOST        ADDRESS      MAC                STATE  TIME\n"
            "pc1         192.0.2.11   00:11:22:33:44:55  up     0.4 ms\n"
            "打印机.lab  192.0.2.100                     up     12.3 ms\n"
            "192.0.2.9   192.0.2.9                       down\n"
            "2 of 3 hosts up\n");
  // Without a MAC anywhere, no MAC column.
  EXPECT_EQ(StatusTable({targets[2]}, {Down()}),
            "HOST       ADDRESS    STATE  TIME\n"
            "192.0.2.9  192.0.2.9  down\n"
            "0 of 1 host up\n");
}

}  // namespace
}  // namespace qitong::cli
