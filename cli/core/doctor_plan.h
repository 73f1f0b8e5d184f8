// What `doctor` is asked about, checked before anything is looked at: the
// interface send --interface would use, when one is named.
#ifndef QITONG_CLI_CORE_DOCTOR_PLAN_H_
#define QITONG_CLI_CORE_DOCTOR_PLAN_H_

#include <optional>

#include "cli/core/interface.h"
#include "cli/core/lookups.h"
#include "cli/core/options.h"
#include "cli/util/result.h"

namespace qitong::cli {

struct DoctorPlan {
  std::optional<Interface> chosen;  // --interface
};

// The plan, or every problem found, one line each (joined by "\n").
Result<DoctorPlan> MakeDoctorPlan(const DoctorOptions& options,
                                  Lookups& lookups);

}  // namespace qitong::cli

#endif  // QITONG_CLI_CORE_DOCTOR_PLAN_H_
