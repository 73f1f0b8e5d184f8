// The Windows window's items, loaded in this process. Its datagram
// component binds UDP 19730, so this runs in the private network namespace.
#include <gtest/gtest.h>

#include <cstddef>
#include <limits>

#include "shell/win32/main_window.h"

namespace qitong::win32 {
namespace {

HWND LoadedWindow(MainWindow& window) {
  if (!window.Load(GetModuleHandleW(nullptr))) return nullptr;
  return FindWindowW(L"QitongWakeMainWindow", nullptr);
}

TEST(MainWindowWin32, ItemsCarryTheirFonts) {
  MainWindow window;
  const HWND main = LoadedWindow(window);
  ASSERT_NE(main, nullptr);
  struct Case {
    int id;
    bool gui_font;  // the stock default GUI font, else -20 bold, default face
  };
  for (const Case& c :
       {Case{1001, false}, Case{1002, false}, Case{1003, true}}) {
    SCOPED_TRACE(c.id);
    const auto font = reinterpret_cast<HFONT>(
        SendMessageW(GetDlgItem(main, c.id), WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);
    if (c.gui_font) {
      EXPECT_EQ(font, GetStockObject(DEFAULT_GUI_FONT));
      continue;
    }
    LOGFONTW logical{};
    ASSERT_NE(GetObjectW(font, sizeof(logical), &logical), 0);
    EXPECT_EQ(logical.lfHeight, -20);
    EXPECT_EQ(logical.lfWeight, FW_BOLD);
    EXPECT_STREQ(logical.lfFaceName, L"");
  }
}

// Out of memory, wherever it happens, ends the program as a fatal failure:
// the error box, then exit code -1. Each case runs the real start routine
// in a child process and makes memory run out from inside its loop.
enum class Exhaustion { kOperatorNew, kEditBoxSpace };
Exhaustion exhaustion;

void CALLBACK ExhaustMemory(HWND /*hwnd*/, UINT /*message*/, UINT_PTR timer,
                            DWORD /*time*/) {
  KillTimer(nullptr, timer);
  if (exhaustion == Exhaustion::kOperatorNew) {
    // More than any address space holds; a plain allocation, so that it
    // reaches the new handler (an array's size check would throw first).
    volatile std::size_t size = std::numeric_limits<std::size_t>::max() / 2;
    ::operator delete(::operator new(size));
  } else {
    const HWND main = FindWindowW(L"QitongWakeMainWindow", nullptr);
    const HWND edit = GetDlgItem(main, 1002);
    SendMessageW(main, WM_COMMAND, MAKEWPARAM(1002, EN_ERRSPACE),
                 reinterpret_cast<LPARAM>(edit));
  }
}

// Runs inside the error box's loop: answers the box as a user would.
void CALLBACK AnswerErrorBox(HWND /*hwnd*/, UINT /*message*/, UINT_PTR timer,
                             DWORD /*time*/) {
  const HWND box = FindWindowW(L"#32770", L"栖桐远程开机程序");
  if (box == nullptr) return;
  KillTimer(nullptr, timer);
  PostMessageW(box, WM_COMMAND, IDOK, 0);
}

TEST(MainWindowWin32DeathTest, RunningOutOfMemoryIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const Exhaustion kind :
       {Exhaustion::kOperatorNew, Exhaustion::kEditBoxSpace}) {
    SCOPED_TRACE(static_cast<int>(kind));
    exhaustion = kind;
    EXPECT_EXIT(
        {
          SetTimer(nullptr, 0, 300, &ExhaustMemory);
          SetTimer(nullptr, 0, 100, &AnswerErrorBox);
          StartProgram();
        },
        [](int status) { return status == -1; }, "");
  }
}

}  // namespace
}  // namespace qitong::win32
