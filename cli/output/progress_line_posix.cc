/*
 * On POSIX the progress line is drawn only when isatty reports standard error as a terminal.
 */
#include <unistd.h>

#include "cli/output/progress_line.h"

namespace qitong::cli {

bool StderrTakesProgress() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace qitong::cli
