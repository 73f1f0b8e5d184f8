#include <windows.h>

#include "cli/output/progress_line.h"

namespace qitong::cli {

// A console, with the escape sequences switched on (Windows 10 and later
// take them; a console that refuses gets no progress line).
bool StderrTakesProgress() {
  const HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode)) {
    return false;
  }
  return ::SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) !=
         0;
}

}  // namespace qitong::cli
