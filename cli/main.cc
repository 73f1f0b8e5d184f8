// qitong-wol: wakes machines from a shell, a script or cron, shows wake
// packets arriving, finds what stops them, and explains what the window
// program sends for a text.
#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "cli/command_line.h"
#include "cli/doctor.h"
#include "cli/explain.h"
#include "cli/listen.h"
#include "cli/message.h"
#include "cli/send.h"
#include "cli/system.h"
#include "wake/ansi_text.h"

namespace {

using qitong::cli::kExitOk;

int RunExplain(std::string text, bool has_text, bool cp936) {
  if (!has_text) {
    const qitong::cli::Parsed<std::string> input =
        qitong::cli::sys::ReadWholeFile("-");
    text = input.value.value_or("");
    // The newline that ends what echo or a here-string gives is not text.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (!text.empty() && text.back() == '\r') text.pop_back();
  }
  const std::string ansi = cp936 ? text : qitong::Utf8ToAnsi(text);
  const std::string report = qitong::cli::Explain(ansi);
  static_cast<void>(std::fwrite(report.data(), 1, report.size(), stdout));
  return kExitOk;
}

int Run(int argc, char** argv) {
  qitong::cli::CommandLine line;
  if (const std::optional<int> status =
          qitong::cli::ParseCommandLine(argc, argv, line)) {
    return *status;
  }
  if (line.command == qitong::cli::CommandLine::Command::kSend) {
    return qitong::cli::RunSend(line.send);
  }
  if (line.command == qitong::cli::CommandLine::Command::kListen) {
    return qitong::cli::RunListen(line.listen);
  }
  if (line.command == qitong::cli::CommandLine::Command::kDoctor) {
    return qitong::cli::RunDoctor(line.doctor);
  }
  return RunExplain(line.explain_text, line.has_text, line.cp936);
}

}  // namespace

// CLI11 reports through exceptions, which ParseCommandLine catches; any
// other (out of memory) ends here with one line rather than a trace.
int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& error) {
    qitong::cli::PrintMessage(error.what());
    return qitong::cli::kExitFailed;
  }
}
