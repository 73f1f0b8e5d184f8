// doctor's plan: the interface --interface names, or the problem of it.
#include <gtest/gtest.h>

#include "cli/core/doctor_plan.h"
#include "tests/cli_fake_lookups.h"

namespace qitong::cli {
namespace {

// With no name given the plan chooses nothing. A listed name yields that interface with its index.
// An unlisted name fails with exactly the message the real ChooseInterface gives, which
// NoInterface rebuilds.
TEST(DoctorPlanTest, TheInterfaceNamedOrItsProblem) {
  FakeLookups lookups;
  lookups.interfaces = {{"eth0", 2, true, true, false, true, std::nullopt, {}}};
  DoctorOptions options;
  // The same options object is reused, so each step below changes only interface_name.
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

}  // namespace
}  // namespace qitong::cli
