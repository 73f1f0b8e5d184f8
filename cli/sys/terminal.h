// Whether a person watches standard error (a progress line) or standard
// output (a table). One implementation per platform: terminal_posix.cc,
// terminal_win32.cc.
#ifndef QITONG_CLI_SYS_TERMINAL_H_
#define QITONG_CLI_SYS_TERMINAL_H_

namespace qitong::cli::sys {

bool StderrIsTerminal();
bool StdoutIsTerminal();

}  // namespace qitong::cli::sys

#endif  // QITONG_CLI_SYS_TERMINAL_H_
