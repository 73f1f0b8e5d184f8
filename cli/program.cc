#include "cli/program.h"

#include <exception>
#include <new>
#include <optional>

#include "cli/command_line.h"
#include "cli/core/exit_status.h"
#include "cli/output/language.h"
#include "cli/output/message.h"
#include "cli/output/output_check.h"
#include "cli/util/translate.h"

namespace qitong::cli {

// CLI11 reports through exceptions, which ParseCommandLine catches.
int RunProgram(int argc, char** argv) {
  try {
    InstallTranslation();
    CommandLine line;
    if (const std::optional<int> status = ParseCommandLine(argc, argv, line)) {
      return CheckOutputAtExit(*status);
    }
    return CheckOutputAtExit(line.run(line));
  } catch (const std::bad_alloc&) {
    // what() is the type's name, which tells the user nothing; pieces
    // written as they are, as a new string may fail again.
    WriteErr("qitong-wol: ");
    WriteErr(Tr("out of memory"));
    WriteErr("\n");
    return kExitFailed;
  } catch (const std::exception& error) {
    PrintMessage(error.what());
    return kExitFailed;
  }
}

}  // namespace qitong::cli
