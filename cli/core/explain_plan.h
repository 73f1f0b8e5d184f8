// What `explain` is to explain, read and checked before anything is
// shown: TEXT, or standard input without it, and whether it is code page
// 936 bytes already.
#ifndef QITONG_CLI_CORE_EXPLAIN_PLAN_H_
#define QITONG_CLI_CORE_EXPLAIN_PLAN_H_

#include <string>

#include "cli/core/lookups.h"
#include "cli/core/options.h"
#include "cli/util/result.h"

namespace qitong::cli {

struct ExplainPlan {
  std::string text;
  // `text` is code page 936 bytes, used as they are; else UTF-8, which
  // the window would convert.
  bool cp936 = false;
};

// The plan, or every problem found, one line each (joined by "\n").
Result<ExplainPlan> MakeExplainPlan(const ExplainOptions& options,
                                    Lookups& lookups);

}  // namespace qitong::cli

#endif  // QITONG_CLI_CORE_EXPLAIN_PLAN_H_
