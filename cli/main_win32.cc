// qitong-wol.exe: the command-line companion on Windows. The arguments
// arrive as UTF-16 and go to the same parser as UTF-8, so a Chinese file
// name or text works whatever the console's code page.
#include <windows.h>

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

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
using qitong::cli::kExitUsage;

std::string Utf8(const wchar_t* text) {
  const int size =
      ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string result(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), size, nullptr,
                        nullptr);
  result.pop_back();
  return result;
}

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

int Refuse(const std::string& why) {
  qitong::cli::PrintMessage(why);
  return kExitUsage;
}

// --raw is refused before anything is read or sent; names of machines are
// refused where targets are read.
std::optional<int> RefuseWhatWindowsLacks(
    const qitong::cli::SendOptions& options) {
  if (options.raw) {
    return Refuse(
        "--raw needs a packet driver, which Windows does not have; send UDP "
        "instead");
  }
  return std::nullopt;
}

int Run(int argc, char** argv) {
  qitong::cli::CommandLine line;
  if (const std::optional<int> status =
          qitong::cli::ParseCommandLine(argc, argv, line)) {
    return *status;
  }
  switch (line.command) {
    case qitong::cli::CommandLine::Command::kSend:
      if (const std::optional<int> status = RefuseWhatWindowsLacks(line.send)) {
        return *status;
      }
      return qitong::cli::RunSend(line.send);
    case qitong::cli::CommandLine::Command::kListen:
      if (line.listen.raw == qitong::cli::ListenOptions::Raw::kOn) {
        return Refuse(
            "--raw needs a packet driver, which Windows does not have; "
            "listen for UDP instead");
      }
      return qitong::cli::RunListen(line.listen);
    case qitong::cli::CommandLine::Command::kDoctor:
      return qitong::cli::RunDoctor(line.doctor);
    case qitong::cli::CommandLine::Command::kExplain:
      break;
  }
  return RunExplain(line.explain_text, line.has_text, line.cp936);
}

}  // namespace

// CLI11 reports through exceptions, which ParseCommandLine catches; any
// other (out of memory) ends here with one line rather than a trace.
int wmain(int argc, wchar_t** wargv) {
  try {
    std::vector<std::string> arguments;
    arguments.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i) arguments.push_back(Utf8(wargv[i]));
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    return Run(argc, argv.data());
  } catch (const std::exception& error) {
    qitong::cli::PrintMessage(error.what());
    return qitong::cli::kExitFailed;
  }
}
