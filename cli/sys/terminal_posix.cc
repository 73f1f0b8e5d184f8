/*
 * Standard output counts as a terminal only when isatty reports one.
 */
#include <unistd.h>

#include "cli/sys/terminal.h"

namespace qitong::cli::sys {

bool StdoutIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

}  // namespace qitong::cli::sys
