#include "cli/core/doctor_plan.h"

#include "cli/util/problems.h"

namespace qitong::cli {

Result<DoctorPlan> MakeDoctorPlan(const DoctorOptions& options,
                                  Lookups& lookups) {
  Problems problems;
  DoctorPlan plan;
  if (!options.interface_name.empty()) {
    plan.chosen = Take(
        lookups.FindInterface(options.interface_name, "--interface"), problems);
  }
  if (!problems.empty()) return problems.AsFailure();
  return plan;
}

}  // namespace qitong::cli
