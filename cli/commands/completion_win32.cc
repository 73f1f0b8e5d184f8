// qitong-wol.exe has no completion command: the script that completes it in
// PowerShell is made from the same command table by the Linux build
// (qitong-wol completion powershell), and the .exe carries nothing it does
// not run. The entry is there for the table's sake; AllCommands leaves it
// out here.
#include "cli/commands/commands.h"

namespace qitong::cli {

extern const Command kCompletionCommand = {"completion", nullptr, nullptr,
                                           nullptr};

}  // namespace qitong::cli
