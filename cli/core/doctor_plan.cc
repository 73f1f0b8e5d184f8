/*
 * Checks doctor's options before any facts are gathered, collecting every problem with the named
 * interface.
 */
#include "cli/core/doctor_plan.h"

#include "cli/util/problems.h"

namespace qitong::cli {

Result<DoctorPlan> MakeDoctorPlan(const DoctorOptions& options,
                                  Lookups& lookups) {
  Problems problems;
  DoctorPlan plan;
  plan.chosen = ChosenInterface(options.interface_name, lookups, problems);
  // Any problem fails the whole plan.
  if (!problems.empty()) return problems.AsFailure();
  return plan;
}

}  // namespace qitong::cli
