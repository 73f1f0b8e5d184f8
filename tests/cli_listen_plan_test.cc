// listen's plan without a socket: what it listens on by default, and every
// problem of its options reported together, in order, with its own line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/core/listen_plan.h"
#include "cli/core/platform.h"
#include "tests/cli_fake_lookups.h"
#include "tests/cli_test_support.h"

namespace qitong::cli {
namespace {

FakeLookups Lab() {
  FakeLookups lab;
  lab.interfaces = {
      {"eth0", 2, true, true, false, true, std::nullopt, {{0xC0000201, 24}}}};
  return lab;
}

// With no options the plan listens on ports 7, 9 and 1 in that order, filters on no MAC, has no
// chosen interface, and keeps timeout_ms at -1 because no --timeout was given.
TEST(ListenPlanTest, TheDefaultsListenEverywhereForEverything) {
  FakeLookups lab = Lab();
  const Result<ListenPlan> plan = MakeListenPlan(ListenOptions{}, lab);
  ASSERT_TRUE(plan) << plan.error();
  EXPECT_EQ(plan->ports, (std::vector<std::uint16_t>{7, 9, 1}));
  EXPECT_FALSE(plan->only);
  EXPECT_EQ(plan->timeout_ms, -1);
  EXPECT_FALSE(plan->chosen);
}

// Every option arrives as text and is converted. "5" seconds becomes 5000 ms, the dashed MAC
// becomes six bytes, and "eth0" is looked up in the fake list to get its index 2.
TEST(ListenPlanTest, TheOptionsRead) {
  FakeLookups lab = Lab();
  ListenOptions options;
  options.ports = {"9", "40000"};
  options.mac = "00-11-22-33-44-55";
  options.timeout_s = "5";
  options.interface_name = "eth0";
  const Result<ListenPlan> plan = MakeListenPlan(options, lab);
  ASSERT_TRUE(plan) << plan.error();
  EXPECT_EQ(plan->ports, (std::vector<std::uint16_t>{9, 40000}));
  EXPECT_EQ(plan->only, (MacAddress{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}));
  EXPECT_EQ(plan->timeout_ms, 5000);
  ASSERT_TRUE(plan->chosen);
  EXPECT_EQ(plan->chosen->index, 2u);
}

// Each case changes one field of otherwise default options. The problem is matched as a substring,
// so "--port" passes whatever wording follows it, while the MAC case pins its whole sentence.
TEST(ListenPlanTest, EveryProblemIsReportedTogether) {
  // A part of the plan's one line.
  const Refusal<ListenOptions> cases[] = {
      {"a port out of range", [](ListenOptions& o) { o.ports = {"0"}; },
       "--port"},
      {"a word for a port",
       [](ListenOptions& o) {
         o.ports = {"9", "x"};
       },
       "--port"},
      {"no MAC", [](ListenOptions& o) { o.mac = "00:11"; },
       "--mac '00:11' is not a MAC address"},
      {"a timeout too long", [](ListenOptions& o) { o.timeout_s = "86401"; },
       "--timeout"},
      {"no timeout at all", [](ListenOptions& o) { o.timeout_s = "0"; },
       "--timeout"},
      {"an unknown interface",
       [](ListenOptions& o) { o.interface_name = "eth9"; },
       NoInterface("eth9")},
  };
  ListenOptions all;
  for (const auto& c : cases) {
    FakeLookups lab = Lab();
    ListenOptions options;
    // The change runs on fresh default options, so only the one bad field differs from a valid
    // plan.
    c.change(options);
    const Result<ListenPlan> plan = MakeListenPlan(options, lab);
    ASSERT_FALSE(plan) << c.what;
    // A single problem must stay a single line, with no newline anywhere in it.
    EXPECT_EQ(plan.error().find('\n'), std::string::npos) << c.what;
    EXPECT_NE(plan.error().find(c.problem), std::string::npos)
        << c.what << ": " << plan.error();
  }
  // All at once: one line each, in the options' order.
  all.ports = {"0"};
  all.mac = "00:11";
  all.timeout_s = "0";
  all.interface_name = "eth9";
  FakeLookups lab = Lab();
  const Result<ListenPlan> plan = MakeListenPlan(all, lab);
  ASSERT_FALSE(plan);
  const std::string& text = plan.error();
  // Four problems give exactly three newlines: the lines are joined, with no newline after the
  // last. The interface's line must also carry "--interface", so the plan prefixes the option name
  // to the lookup's message.
  ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;
  EXPECT_LT(text.find("--port"), text.find("--mac"));
  EXPECT_LT(text.find("--mac"), text.find("--timeout"));
  EXPECT_LT(text.find("--timeout"), text.find("--interface"));
}

// A raw-frame listen is accepted exactly when platform::kFrames is true and refused otherwise.
TEST(ListenPlanTest, RawFramesOnlyWhereThePlatformHasThem) {
  FakeLookups lab = Lab();
  ListenOptions options;
  options.raw = true;
  const Result<ListenPlan> plan = MakeListenPlan(options, lab);
  EXPECT_EQ(plan.ok(), platform::kFrames);
}

}  // namespace
}  // namespace qitong::cli
