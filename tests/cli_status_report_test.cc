// What status prints for its verdicts.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "cli/core/probe_schedule.h"
#include "cli/core/status_report.h"

namespace qitong::cli {
namespace {

// Times below 100 ms keep one decimal; from 100 ms on, they are rounded to whole milliseconds. 99
// 949 µs rounds to 99.9, 99 950 µs reaches 100 and so drops the decimal, and 1 043 600 µs shows as
// 1044.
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

TEST(StatusReportTest, DisplayWidths) {
  EXPECT_EQ(DisplayWidth(""), 0u);
  EXPECT_EQ(DisplayWidth("pc1.lab"), 7u);
  // Width counts terminal columns, not bytes: each CJK character takes two columns, so 3 × 2 + 4 =
  // 10.
  EXPECT_EQ(DisplayWidth("打印机.lab"), 10u);  // three wide characters
  EXPECT_EQ(DisplayWidth("café"), 4u);
  // A combining accent adds no column, so both spellings of "café" measure 4.
  EXPECT_EQ(DisplayWidth("cafe\xCC\x81"), 4u);  // a combining accent
  EXPECT_EQ(DisplayWidth("ＡＢ"), 4u);          // full-width letters
  EXPECT_EQ(DisplayWidth("\\xff"), 4u);         // as Escaped shows a byte
}

Verdict Up(std::int64_t rtt_us) { return {TargetState::kUp, rtt_us, 1}; }
Verdict Down() { return {TargetState::kDown, 0, 2}; }

TEST(StatusReportTest, OneLineATarget) {
  EXPECT_EQ(StatusLine({"pc1", std::nullopt, 0xC000020B}, Up(412)),
            "pc1 192.0.2.11 up 0.4 ms\n");
  EXPECT_EQ(StatusLine({"192.0.2.12", std::nullopt, 0xC000020C}, Down()),
            "192.0.2.12 192.0.2.12 down\n");
}

// Columns are padded by display width: the HOST column is the widest host, 10 columns, plus two
// blanks. Trailing blanks are dropped on a down row, and the summary says "host" for one.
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
