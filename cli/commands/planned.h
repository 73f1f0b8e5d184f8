// Every command's first step: its plan, made from its options. A plan that
// cannot be made is reported, every problem of it, and the command ends
// there with kExitUsage, having done nothing.
#ifndef QITONG_CLI_COMMANDS_PLANNED_H_
#define QITONG_CLI_COMMANDS_PLANNED_H_

#include "cli/core/exit_status.h"
#include "cli/core/lookups.h"
#include "cli/output/message.h"
#include "cli/sys/lookups.h"
#include "cli/util/result.h"

namespace qitong::cli {

// `run(*plan)` once the plan is made.
template <typename Plan, typename Run>
int RunPlanned(const Result<Plan>& plan, Run run) {
  if (!plan) {
    PrintMessages(plan.error());
    return kExitUsage;
  }
  return run(*plan);
}

// The plan made through this system's lookups.
template <typename Options, typename Plan, typename Run>
int RunPlanned(const Options& options,
               Result<Plan> (*make)(const Options&, Lookups&), Run run) {
  sys::SystemLookups lookups;
  return RunPlanned(make(options, lookups), run);
}

}  // namespace qitong::cli

#endif  // QITONG_CLI_COMMANDS_PLANNED_H_
