/*
 * explain: RunPlanned builds an ExplainPlan from TEXT or standard input, and the text is handed to
 * Explain, which prints the window's packet step by step.
 */
#include "cli/core/explain.h"

#include <string>

#include "cli/commands/commands.h"
#include "cli/commands/planned.h"
#include "cli/commands/platform_help.h"
#include "cli/core/exit_status.h"
#include "cli/core/explain_plan.h"
#include "cli/core/options.h"
#include "cli/core/platform.h"
#include "cli/output/message.h"
#include "cli/util/translate.h"
#include "wake/ansi_text.h"

namespace qitong::cli {

int RunExplain(const ExplainOptions& options) {
  return RunPlanned(options, MakeExplainPlan, [](const ExplainPlan& plan) {
    // With --cp936 the text is passed as given; otherwise it is converted from UTF-8 first.
    WriteOut(Explain(plan.cp936 ? plan.text : Utf8ToAnsi(plan.text)));
    return kExitOk;
  });
}

namespace {

CommandHelp ExplainHelp() {
  return {Tr("Show, step by step, the packet the qitong-wake window sends for "
             "TEXT (standard input when TEXT is left out)."),
          ""};
}

void AddOptions(OptionAdder& explain, ExplainOptions& options) {
  // Given records whether TEXT was typed at all, so an empty TEXT can be told apart from an absent
  // one.
  explain.Add("TEXT", options.text, Tr(help::kTexts.explain_text))
      .Given(options.has_text);
  explain.Flag("--cp936", options.cp936, Tr(help::kTexts.explain_cp936));
}

}  // namespace

extern const Command kExplainCommand =
    CommandOf<&CommandLine::explain, AddOptions, RunExplain>("explain",
                                                             ExplainHelp);

}  // namespace qitong::cli
