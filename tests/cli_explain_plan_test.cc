// explain's plan: TEXT as given, or standard input without the newline a
// shell adds, bounded; and when the text is taken as code page 936 bytes.
#include <gtest/gtest.h>

#include <string>

#include "cli/core/explain_plan.h"
#include "cli/core/platform.h"
#include "tests/cli_fake_lookups.h"

namespace qitong::cli {
namespace {

// Standard input is read as the file "-". One trailing \n or \r\n is dropped, and so is a lone \r.
// A second newline survives, and empty input gives empty text.
TEST(ExplainPlanTest, StandardInputWithoutTheLineEndAShellAdds) {
  struct Case {
    const char* input;
    const char* text;
  };
  const Case cases[] = {
      {"hello\n", "hello"},
      {"hello\r\n", "hello"},
      {"hello", "hello"},
      {"two\n\n", "two\n"},
      {"a\nb\n", "a\nb"},
      {"\n", ""},
      {"", ""},
      {"\r", ""},
  };
  for (const Case& c : cases) {
    // A fresh fake per case, so "-" holds only this case's input.
    FakeLookups lookups;
    lookups.files = {{"-", c.input}};
    const Result<ExplainPlan> plan = MakeExplainPlan(ExplainOptions{}, lookups);
    ASSERT_TRUE(plan) << plan.error();
    EXPECT_EQ(plan->text, c.text) << c.input;
    EXPECT_FALSE(plan->cp936);
  }
}

// With has_text set, TEXT is used verbatim, trailing newline and all.
TEST(ExplainPlanTest, TextAsGivenEvenWithALineEnd) {
  FakeLookups lookups;  // no standard input: it must not be read
  ExplainOptions options;
  options.text = "hello\n";
  options.has_text = true;
  const Result<ExplainPlan> plan = MakeExplainPlan(options, lookups);
  ASSERT_TRUE(plan) << plan.error();
  EXPECT_EQ(plan->text, "hello\n");
}

// With cp936 set, bytes from standard input are kept as read, with only the line end dropped. When
// TEXT is given instead, the plan's cp936 equals platform::kArgumentsAreBytes whatever the option
// says.
TEST(ExplainPlanTest, Cp936BytesFromStandardInputAndWhereArgumentsAreBytes) {
  FakeLookups lookups;
  lookups.files = {{"-", "\xC4\xE3\n"}};
  ExplainOptions options;
  options.cp936 = true;
  Result<ExplainPlan> plan = MakeExplainPlan(options, lookups);
  ASSERT_TRUE(plan) << plan.error();
  EXPECT_TRUE(plan->cp936);
  EXPECT_EQ(plan->text, "\xC4\xE3");
  options.has_text = true;
  options.text = "x";
  plan = MakeExplainPlan(options, lookups);
  ASSERT_TRUE(plan) << plan.error();
  EXPECT_EQ(plan->cp936, platform::kArgumentsAreBytes);
}

// An unreadable "-" passes the lookup's own message on unchanged. One byte over kMaxExplainBytes
// is refused with a message naming 64 MiB, while exactly kMaxExplainBytes is accepted, so the
// limit is inclusive.
TEST(ExplainPlanTest, StandardInputTooLargeOrUnreadable) {
  FakeLookups lookups;
  lookups.files = {};  // "-" cannot be read
  Result<ExplainPlan> plan = MakeExplainPlan(ExplainOptions{}, lookups);
  ASSERT_FALSE(plan);
  EXPECT_EQ(plan.error(), "cannot read -");
  lookups.files = {{"-", std::string(kMaxExplainBytes + 1, 'a')}};
  plan = MakeExplainPlan(ExplainOptions{}, lookups);
  ASSERT_FALSE(plan);
  EXPECT_EQ(plan.error(),
            "standard input is larger than 64 MiB, too large to explain");
  lookups.files = {{"-", std::string(kMaxExplainBytes, 'a')}};
  plan = MakeExplainPlan(ExplainOptions{}, lookups);
  ASSERT_TRUE(plan) << plan.error();
  EXPECT_EQ(plan->text.size(), kMaxExplainBytes);
}

}  // namespace
}  // namespace qitong::cli
