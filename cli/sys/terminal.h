// Whether a person watches standard output (a table); standard error's
// progress line asks output/progress_line.h. One implementation per
// platform: terminal_posix.cc, terminal_win32.cc.
#ifndef QITONG_CLI_SYS_TERMINAL_H_
#define QITONG_CLI_SYS_TERMINAL_H_

namespace qitong::cli::sys {

bool StdoutIsTerminal();

}  // namespace qitong::cli::sys

#endif  // QITONG_CLI_SYS_TERMINAL_H_
