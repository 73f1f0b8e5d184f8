// doctor's plan and its report as a person reads it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/core/doctor_plan.h"
#include "cli/core/doctor_report.h"
#include "tests/cli_fake_lookups.h"

namespace qitong::cli {
namespace {

using Level = Finding::Level;

TEST(DoctorPlanTest, TheInterfaceNamedOrItsProblem) {
  FakeLookups lookups;
  lookups.interfaces = {{"eth0", 2, true, true, false, true, std::nullopt, {}}};
  DoctorOptions options;
  Result<DoctorPlan> plan = MakeDoctorPlan(options, lookups);
  ASSERT_TRUE(plan) << plan.error();
  EXPECT_FALSE(plan->chosen);
  options.interface_name = "eth0";
  plan = MakeDoctorPlan(options, lookups);
  ASSERT_TRUE(plan) << plan.error();
  ASSERT_TRUE(plan->chosen);
  EXPECT_EQ(plan->chosen->index, 2u);
  options.interface_name = "eth9";
  plan = MakeDoctorPlan(options, lookups);
  ASSERT_FALSE(plan);
  EXPECT_EQ(plan.error(), NoInterface("eth9"));
}

TEST(DoctorReportTest, WhatIsFineIndentedTheRestByLevelThenTheVerdict) {
  EXPECT_EQ(DoctorReport({{Level::kOk, "eth0 is up"}}),
            "  eth0 is up\n"
            "Nothing here stands between a send and a wake.\n");
  EXPECT_EQ(DoctorReport({{Level::kOk, "eth0 is up"},
                          {Level::kNote, "n"},
                          {Level::kWarning, "w"},
                          {Level::kProblem, "p"}}),
            "  eth0 is up\n"
            "note: n\n"
            "warning: w\n"
            "problem: p\n"
            "Something above stands between a send and a wake.\n");
  EXPECT_EQ(DoctorReport({}),
            "Nothing here stands between a send and a wake.\n");
}

}  // namespace
}  // namespace qitong::cli
