// The command line of qitong-wol, read with CLI11 through one table of
// its commands (commands/commands.h): which command, and its options as
// typed (the strict readers check them later).
#ifndef QITONG_CLI_COMMAND_LINE_H_
#define QITONG_CLI_COMMAND_LINE_H_

#include <optional>

#include "cli/commands/commands.h"

namespace qitong::cli {

// Fills `line` and returns nothing when the command is to run; otherwise
// the exit status, after printing the help or version (0) or one message
// (kExitUsage).
std::optional<int> ParseCommandLine(int argc, char** argv, CommandLine& line);

}  // namespace qitong::cli

#endif  // QITONG_CLI_COMMAND_LINE_H_
