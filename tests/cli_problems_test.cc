// The plans' problems: every one kept in the order found, and given back
// as one failure of one line each.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/util/problems.h"
#include "cli/util/result.h"

namespace qitong::cli {
namespace {

TEST(ProblemsTest, EveryProblemInOrderOneLineEach) {
  Problems problems;
  EXPECT_TRUE(problems.empty());
  problems.Add("first");
  problems.Add(std::vector<std::string>{"second", "third"});
  problems.Add("fourth");
  EXPECT_FALSE(problems.empty());
  const Result<int> failed = problems.AsFailure();
  ASSERT_FALSE(failed);
  // No line end after the last: the caller adds its own.
  EXPECT_EQ(failed.error(), "first\nsecond\nthird\nfourth");
}

TEST(ProblemsTest, TakeKeepsTheValueOrTheProblemAfterItsPrefix) {
  Problems problems;
  const std::optional<int> value = Take(Result<int>(7), problems, "--count ");
  EXPECT_EQ(value, 7);
  EXPECT_TRUE(problems.empty());
  const std::optional<int> none =
      Take(Result<int>(Fail("is out of range")), problems, "--count 0 ");
  EXPECT_EQ(none, std::nullopt);
  const std::optional<std::string> unnamed =
      Take(Result<std::string>(Fail("cannot read x")), problems);
  EXPECT_EQ(unnamed, std::nullopt);
  EXPECT_EQ(Result<int>(problems.AsFailure()).error(),
            "--count 0 is out of range\ncannot read x");
}

}  // namespace
}  // namespace qitong::cli
