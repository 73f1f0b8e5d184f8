/*
 * Console handler for Windows: Ctrl+C and Ctrl+Break set an atomic flag and count as handled, so
 * the process goes on; other events go on to the next handler.
 */
#include <windows.h>

#include <atomic>

#include "cli/sys/interrupt.h"

namespace qitong::cli::sys {
namespace {

std::atomic<bool> interrupted{false};

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  interrupted = true;
  return TRUE;
}

}  // namespace

void NoteInterrupts() { ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

bool Interrupted() { return interrupted; }

}  // namespace qitong::cli::sys
