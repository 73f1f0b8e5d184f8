#include "shell/win32/start_program.h"

#include <new>

#include "shell/win32/main_window.h"
#include "wake/utf16.h"

namespace qitong::win32 {

int StartProgram() {
  // Every failed allocation ends here rather than in an exception that
  // would have to unwind through the system's window procedures.
  std::set_new_handler(&FailForMemory);
  MainWindow window;
  if (!window.Load(GetModuleHandleW(nullptr))) {
    MessageBoxW(nullptr, Utf8ToWide(kNoWindowText).c_str(),
                Utf8ToWide(kWindowTitle).c_str(),
                MB_OK | MB_ICONERROR | MB_TASKMODAL);
    return -1;
  }
  MSG message{};
  if (!window.exists()) return 0;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (window.PreTranslateMessage(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}

}  // namespace qitong::win32
