// doctor's report as a person reads it.
#include <gtest/gtest.h>

#include "cli/core/doctor_report.h"

namespace qitong::cli {
namespace {

using Level = Finding::Level;

// Ok findings are printed indented by two spaces with no prefix, while notes, warnings and
// problems are prefixed by their level name.
TEST(DoctorReportTest, WhatIsFineIndentedTheRestByLevelThenTheVerdict) {
  EXPECT_EQ(DoctorReport({{Level::kOk, "eth0 is up"}}),
            "  eth0 is up\n"
            "Nothing here stands between a send and a wake.\n");
  // With a note, a warning and a problem present, each gets its own prefixed line and the closing
  // verdict becomes the Something line.
  EXPECT_EQ(DoctorReport({{Level::kOk, "eth0 is up"},
                          {Level::kNote, "n"},
                          {Level::kWarning, "w"},
                          {Level::kProblem, "p"}}),
            "  eth0 is up\n"
            "note: n\n"
            "warning: w\n"
            "problem: p\n"
            "Something above stands between a send and a wake.\n");
  // An empty list still ends with the Nothing verdict.
  EXPECT_EQ(DoctorReport({}),
            "Nothing here stands between a send and a wake.\n");
}

}  // namespace
}  // namespace qitong::cli
