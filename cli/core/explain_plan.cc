/*
 * Builds the ExplainPlan from TEXT when it is given, or else from all of standard input. Standard
 * input is capped at kMaxExplainBytes and loses one trailing line ending.
 */
#include "cli/core/explain_plan.h"

#include <utility>

#include "cli/core/platform.h"
#include "cli/util/translate.h"

namespace qitong::cli {

Result<ExplainPlan> MakeExplainPlan(const ExplainOptions& options,
                                    Lookups& lookups) {
  ExplainPlan plan;
  // The cp936 flag holds only where the bytes reach the program unconverted: standard input always
  // does, and an argument does only where platform::kArgumentsAreBytes.
  plan.cp936 =
      options.cp936 && (!options.has_text || platform::kArgumentsAreBytes);
  if (options.has_text) {
    plan.text = options.text;
    return plan;
  }
  Result<std::string> input = lookups.ReadWholeFile("-", kMaxExplainBytes);
  if (!input) return Fail(input.error());
  // ReadWholeFile returns kMaxExplainBytes + 1 bytes for a longer input, so a size above the cap
  // means the input was too long.
  if (input->size() > kMaxExplainBytes) {
    return Fail(Format(Tr("standard input is larger than {0} MiB, too large "
                          "to explain"),
                       kMaxExplainBytes >> 20));
  }
  plan.text = std::move(*input);
  // The newline that ends what echo or a here-string gives is not text.
  if (!plan.text.empty() && plan.text.back() == '\n') plan.text.pop_back();
  // Runs after the '\n' is dropped, so "\r\n" loses both characters; a lone final '\r' is dropped
  // too.
  if (!plan.text.empty() && plan.text.back() == '\r') plan.text.pop_back();
  return plan;
}

}  // namespace qitong::cli
