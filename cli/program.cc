#include "cli/program.h"

#include <exception>
#include <optional>

#include "cli/command_line.h"
#include "cli/core/exit_status.h"
#include "cli/message.h"

namespace qitong::cli {

// CLI11 reports through exceptions, which ParseCommandLine catches.
int RunProgram(int argc, char** argv) {
  try {
    CommandLine line;
    if (const std::optional<int> status = ParseCommandLine(argc, argv, line)) {
      return *status;
    }
    return line.run(line);
  } catch (const std::exception& error) {
    PrintMessage(error.what());
    return kExitFailed;
  }
}

}  // namespace qitong::cli
