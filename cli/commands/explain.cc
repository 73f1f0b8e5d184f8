#include "cli/core/explain.h"

#include <string>

#include "cli/commands/commands.h"
#include "cli/commands/platform_help.h"
#include "cli/core/exit_status.h"
#include "cli/core/options.h"
#include "cli/core/platform.h"
#include "cli/output/message.h"
#include "cli/sys/files.h"
#include "cli/util/translate.h"
#include "wake/ansi_text.h"

namespace qitong::cli {

int RunExplain(const ExplainOptions& options) {
  std::string text = options.text;
  if (!options.has_text) {
    Result<std::string> input = sys::ReadWholeFile("-", kMaxExplainBytes);
    if (!input) {
      PrintMessage(input.error());
      return kExitUsage;
    }
    if (input->size() > kMaxExplainBytes) {
      PrintMessage(
          Format(Tr("standard input is larger than {0} MiB, too large to "
                    "explain"),
                 kMaxExplainBytes >> 20));
      return kExitUsage;
    }
    text = std::move(*input);
    // The newline that ends what echo or a here-string gives is not text.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (!text.empty() && text.back() == '\r') text.pop_back();
  }
  const bool bytes =
      options.cp936 && (!options.has_text || platform::kArgumentsAreBytes);
  WriteOut(Explain(bytes ? text : Utf8ToAnsi(text)));
  return kExitOk;
}

namespace {

std::string ExplainAbout() {
  return Tr(
      "Show, step by step, the packet the qitong-wake window sends for "
      "TEXT (standard input when TEXT is left out).");
}

void AddOptions(OptionAdder& explain, CommandLine& line) {
  ExplainOptions& options = line.explain;
  explain.Add("TEXT", options.text, help::ExplainText())
      .Given(options.has_text);
  explain.Flag("--cp936", options.cp936, help::ExplainCp936());
}

}  // namespace

extern const Command kExplainCommand = {
    "explain", ExplainAbout, "", AddOptions,
    [](const CommandLine& line) { return RunExplain(line.explain); }};

}  // namespace qitong::cli
