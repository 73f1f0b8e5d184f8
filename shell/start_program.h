// Start-up: the toolkit, the main window, the event loop.
#ifndef QITONG_SHELL_START_PROGRAM_H_
#define QITONG_SHELL_START_PROGRAM_H_

namespace qitong {

inline constexpr int kFatalExitCode = -1;  // 255 as a process status

// Returns 0 once the window has been closed. A window that cannot be
// created ends the process with kFatalExitCode and one line on stderr.
int StartProgram(int& argc, char** argv);

}  // namespace qitong

#endif  // QITONG_SHELL_START_PROGRAM_H_
