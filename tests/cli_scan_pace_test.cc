// scan's settings where the kernel resolves: one try long enough for the
// kernel to give up, and the pace stretched by the requests it sends for
// each address, so that --rate holds on the wire.
#include <gtest/gtest.h>

#include <optional>

#include "cli/core/scan_pace.h"

namespace qitong::cli {
namespace {

TEST(ScanPaceTest, TheKernelsRequestsCountAgainstTheRate) {
  ProbeSettings asked;
  asked.pace_us = 10'000;  // --rate 100
  asked.tries = 2;
  asked.try_us = 500'000;
  const struct {
    int requests_per_ask;
    std::int64_t pace_us;
  } cases[] = {{3, 30'000}, {1, 10'000}, {5, 50'000}, {0, 10'000}};
  for (const auto& c : cases) {
    const ProbeSettings got = KernelResolving(asked, c.requests_per_ask);
    EXPECT_EQ(got.pace_us, c.pace_us) << c.requests_per_ask;
    EXPECT_EQ(got.tries, 1);
    EXPECT_EQ(got.try_us, kNeighbourTryUs);
    EXPECT_EQ(got.parallel, asked.parallel);
  }
  asked.try_us = 20'000'000;  // a longer --reply-timeout is kept
  EXPECT_EQ(KernelResolving(asked, 3).try_us, 20'000'000);
}

TEST(ScanPaceTest, TheSolicitFileAsTheKernelWritesIt) {
  const struct {
    const char* text;
    std::optional<int> count;
  } cases[] = {{"3\n", 3},
               {"0\n", 0},
               {"255", 255},
               {"256\n", std::nullopt},
               {"", std::nullopt},
               {"-1\n", std::nullopt},
               {"3 4\n", std::nullopt}};
  for (const auto& c : cases) {
    EXPECT_EQ(ReadSolicitCount(c.text), c.count) << c.text;
  }
}

}  // namespace
}  // namespace qitong::cli
