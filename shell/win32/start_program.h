// Start-up of the Windows build: the main window and the message loop.
#ifndef QITONG_SHELL_WIN32_START_PROGRAM_H_
#define QITONG_SHELL_WIN32_START_PROGRAM_H_

namespace qitong::win32 {

// Loads the window and runs the message loop; 0 after a normal close, -1
// after a fatal failure (shown in an error box).
int StartProgram();

}  // namespace qitong::win32

#endif  // QITONG_SHELL_WIN32_START_PROGRAM_H_
