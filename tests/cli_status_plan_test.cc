// status's plan without a network: which hosts a command line and its
// files give, the rules between the options with the line each breach is
// reported with, and the schedule they make.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/core/ipv4.h"
#include "cli/core/platform.h"
#include "cli/core/probe_schedule.h"
#include "cli/core/status_plan.h"
#include "cli/core/status_report.h"
#include "tests/cli_fake_lookups.h"
#include "tests/cli_test_support.h"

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
               {"unknown.txt", "00:11:22:33:44:55 pc9\n"}};
  return lab;
}

using Change = ChangeOf<StatusOptions>;

// One host, over TCP: the rules hold for both probes.
StatusOptions With(const Change& change) {
  StatusOptions options;
  options.hosts = {"192.0.2.11"};
  options.port = "7";
  change(options);
  return options;
}

TEST(StatusPlanTest, EachProblemIsReportedWithItsLines) {
  const std::string nameless =
      std::string("nameless.txt:%: no host to probe (a line is ") +
      (platform::kEthers ? "MAC NAME [ADDRESS[:PORT]] or HOST [ADDRESS[:PORT]])"
                         : "MAC NAME [ADDRESS[:PORT]])");
  const auto at = [&](char line) {
    std::string text = nameless;
    text[text.find('%')] = line;
    return text;
  };
  // All of the plan's problems.
  const Refusal<StatusOptions> cases[] = {
      {"ICMP echo, where it is built, reads the hosts",
       [](StatusOptions& o) {
         o.port.clear();
         o.hosts = {"pc 1"};
       },
       "'pc 1' is not a host name or IPv4 address"},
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
      {"--accepted-only without --port",
       [](StatusOptions& o) {
         o.accepted_only = true;
         o.port.clear();
       },
       "--accepted-only applies to --port only"},
  };
  for (const auto& c : cases) {
    FakeLookups lookups = Lab();
    const StatusOptions options = With(c.change);
    const Result<StatusPlan> plan = MakeStatusPlan(options, lookups);
    ASSERT_FALSE(plan.ok()) << c.what;
    EXPECT_EQ(plan.error(), c.problem) << c.what;
  }
}

// Each number option past its ends, or no number at all: the option, the
// value as given and the range.
TEST(StatusPlanTest, EachNumberOutsideItsRange) {
  const struct {
    std::string StatusOptions::*option;
    const char* value;
    const char* error;
  } cases[] = {
      {&StatusOptions::parallel, "0",
       "--parallel 0 is out of range (1 to 256)"},
      {&StatusOptions::parallel, "257",
       "--parallel 257 is out of range (1 to 256)"},
      {&StatusOptions::rate, "1001", "--rate 1001 is out of range (1 to 1000)"},
      {&StatusOptions::rate, "fast",
       "--rate 'fast' is not a number (1 to 1000)"},
      {&StatusOptions::timeout_s, "0",
       "--timeout 0 is out of range (1 to 3600)"},
  };
  for (const auto& c : cases) {
    FakeLookups lookups = Lab();
    StatusOptions options = With([](StatusOptions&) {});
    options.*c.option = c.value;
    const Result<StatusPlan> plan = MakeStatusPlan(options, lookups);
    ASSERT_FALSE(plan.ok()) << c.error;
    EXPECT_EQ(plan.error(), c.error);
  }
}

TEST(StatusPlanTest, TheHostsOfArgumentsAndFilesInOrder) {
  FakeLookups lookups = Lab();
  StatusOptions options;
  options.hosts = {"192.0.2.11", "pc2"};
  options.files = {"lab.txt"};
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

TEST(StatusPlanTest, TheScheduleFromTheOptions) {
  const struct {
    const char* what;
    Change change;
    int parallel;
    std::int64_t pace_us;
    int tries;
    std::int64_t deadline_us;
  } cases[] = {
      {"the defaults: two tries, 3 s, as many waiting as the rate keeps "
       "busy",
       [](StatusOptions&) {}, 125, 10'000, 2, 3'000'000},
      {"--rate 1000 by ICMP: more waiting",
       [](StatusOptions& o) {
         o.rate = "1000";
         o.port.clear();
       },
       1250, 1'000, 2, 3'000'000},
      {"--rate 1000 by TCP: no more sockets than the cap",
       [](StatusOptions& o) { o.rate = "1000"; }, 256, 1'000, 2, 3'000'000},
      {"--rate 3: a few", [](StatusOptions& o) { o.rate = "3"; }, 3, 333'333, 2,
       3'000'000},
      {"--rate and --parallel",
       [](StatusOptions& o) {
         o.rate = "1000";
         o.parallel = "8";
       },
       8, 1'000, 2, 3'000'000},
      {"--timeout", [](StatusOptions& o) { o.timeout_s = "10"; }, 125, 10'000,
       2, 10'000'000},
      {"--wait: a try after another, 60 s",
       [](StatusOptions& o) { o.wait = true; }, 125, 10'000, 0, 60'000'000},
      {"--wait --timeout",
       [](StatusOptions& o) {
         o.wait = true;
         o.timeout_s = "5";
       },
       125, 10'000, 0, 5'000'000},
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

// The names are looked up all at once, within the run's deadline; those
// that cannot be are said as a file's bad lines are, a few and a count.
TEST(StatusPlanTest, NamesAreLookedUpWithinTheDeadlineAndTheirErrorsCapped) {
  FakeLookups lookups = Lab();
  Result<StatusPlan> plan =
      MakeStatusPlan(With([](StatusOptions& o) {
                       o.hosts = {"pc1.lab", "pc2", "pc1.lab"};
                       o.timeout_s = "2";
                     }),
                     lookups);
  ASSERT_TRUE(plan.ok()) << plan.error();
  EXPECT_EQ(lookups.resolve_within_ms, 2000);
  EXPECT_EQ(lookups.resolved, 2);  // each name once
  EXPECT_EQ(plan->targets.size(), 3U);

  // Under --wait a name not found yet is a target, down until it is.
  plan = MakeStatusPlan(With([](StatusOptions& o) {
                          o.hosts = {"later.lab", "pc2"};
                          o.wait = true;
                        }),
                        lookups);
  ASSERT_TRUE(plan.ok()) << plan.error();
  ASSERT_EQ(plan->targets.size(), 2U);
  EXPECT_FALSE(plan->targets[0].found);
  EXPECT_EQ(plan->targets[0].address, 0U);
  EXPECT_TRUE(plan->targets[1].found);
  EXPECT_EQ(StatusLine(plan->targets[0], Verdict{TargetState::kDown, 0, 3}),
            "later.lab - down\n");

  StatusOptions many = With([](StatusOptions&) {});
  many.hosts.clear();
  for (int i = 0; i < 65536; ++i)
    many.hosts.push_back("nx" + std::to_string(i));
  plan = MakeStatusPlan(many, lookups);
  ASSERT_FALSE(plan.ok());
  const std::string& lines = plan.error();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'),
            static_cast<std::ptrdiff_t>(kMaxFileErrorsShown));
  EXPECT_EQ(lines.substr(0, lines.find('\n')),
            "cannot find the IPv4 address of 'nx0'");
  EXPECT_EQ(lines.substr(lines.rfind('\n') + 1),
            "65516 more hosts that cannot be looked up not shown");
}

// At its defaults, status asks silent hosts at its rate: each request
// waits its whole try, and the requests waiting at once do not hold the
// pace below --rate.
TEST(StatusPlanTest, AtItsDefaultsSilentHostsAreAskedAtTheRate) {
  FakeLookups lookups = Lab();
  Result<StatusPlan> plan =
      MakeStatusPlan(With([](StatusOptions&) {}), lookups);
  ASSERT_TRUE(plan.ok()) << plan.error();
  ProbeSettings settings = plan->settings;
  constexpr std::size_t kSilent = 2000;
  settings.deadline_us =
      DefaultDeadlineUs(kSilent, settings.parallel, settings.pace_us);
  ProbeSchedule schedule(std::vector<std::uint32_t>(kSilent, 0x0A000001),
                         settings, 0);
  std::int64_t now = 0;
  std::size_t sent = 0;
  for (;;) {
    schedule.Advance(now);
    if (schedule.finished()) break;
    while (schedule.Next(now)) ++sent;
    // Woken a millisecond late each time, as a busy machine does.
    now = schedule.WakeUs() + 1'000;
  }
  EXPECT_EQ(sent, kSilent * 2);
  // Two requests a host at 100 a second, then the last one's try: 41 s.
  // With 64 waiting at once it took 2000 * 2 / 64 s = 62.5 s.
  EXPECT_LE(now, 2000 * 2 * 10'000 * 21 / 20 + 1'000'000) << now;
}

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

}  // namespace
}  // namespace qitong::cli
