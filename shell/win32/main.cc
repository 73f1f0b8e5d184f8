// Process entry of the Windows build: everything is in StartProgram.
#include <windows.h>

#include "shell/win32/start_program.h"

int WINAPI WinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/,
                   LPSTR /*command_line*/, int /*show*/) {
  return qitong::win32::StartProgram();
}
