#include <windows.h>

#include "cli/sys/terminal.h"

namespace qitong::cli::sys {

// A console: the table; else one line a host.
bool StdoutIsTerminal() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

}  // namespace qitong::cli::sys
