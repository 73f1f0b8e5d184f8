#include "cli/run.h"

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

namespace qitong::cli {
namespace {

// Windows hands the arguments over as UTF-16, so there TEXT is never code
// page 936 bytes; only standard input can be.
#ifdef _WIN32
constexpr bool kArgumentsAreBytes = false;
#else
constexpr bool kArgumentsAreBytes = true;
#endif

int RunExplain(std::string text, bool has_text, bool cp936) {
  if (!has_text) {
    const Parsed<std::string> input = sys::ReadWholeFile("-");
    text = input.value.value_or("");
    // The newline that ends what echo or a here-string gives is not text.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (!text.empty() && text.back() == '\r') text.pop_back();
  }
  const bool bytes = cp936 && (!has_text || kArgumentsAreBytes);
  const std::string ansi = bytes ? text : Utf8ToAnsi(text);
  const std::string report = Explain(ansi);
  WriteOut(report);
  return kExitOk;
}

int Run(int argc, char** argv) {
  CommandLine line;
  if (const std::optional<int> status = ParseCommandLine(argc, argv, line)) {
    return *status;
  }
  switch (line.command) {
    case CommandLine::Command::kSend:
      return RunSend(line.send);
    case CommandLine::Command::kListen:
      return RunListen(line.listen);
    case CommandLine::Command::kDoctor:
      return RunDoctor(line.doctor);
    case CommandLine::Command::kExplain:
      break;
  }
  return RunExplain(line.explain_text, line.has_text, line.cp936);
}

}  // namespace

// CLI11 reports through exceptions, which ParseCommandLine catches.
int RunProgram(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& error) {
    PrintMessage(error.what());
    return kExitFailed;
  }
}

}  // namespace qitong::cli
