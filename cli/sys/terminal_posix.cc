#include <unistd.h>

#include "cli/sys/terminal.h"

namespace qitong::cli::sys {

bool StderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }
bool StdoutIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

}  // namespace qitong::cli::sys
