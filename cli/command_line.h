// The command line of qitong-wol, read with CLI11: which subcommand, and
// its options as typed (the strict readers check them later).
#ifndef QITONG_CLI_COMMAND_LINE_H_
#define QITONG_CLI_COMMAND_LINE_H_

#include <optional>
#include <string>

#include "cli/doctor.h"
#include "cli/listen.h"
#include "cli/send.h"

namespace qitong::cli {

struct CommandLine {
  enum class Command { kSend, kExplain, kListen, kDoctor };
  Command command = Command::kSend;
  SendOptions send;
  ListenOptions listen;
  DoctorOptions doctor;
  std::string explain_text;
  bool has_text = false;  // TEXT given; otherwise it is standard input
  bool cp936 = false;
};

// Fills `line` and returns nothing when the command is to run; otherwise
// the exit status, after printing the help or version (0) or one message
// (kExitUsage).
std::optional<int> ParseCommandLine(int argc, char** argv, CommandLine& line);

}  // namespace qitong::cli

#endif  // QITONG_CLI_COMMAND_LINE_H_
