// The Windows window's items, loaded in this process. Its datagram
// component binds UDP 19730, so this runs in the private network namespace.
#include <gtest/gtest.h>

#include <cstddef>
#include <initializer_list>
#include <limits>

#include "shell/win32/main_window.h"
#include "shell/win32/start_program.h"
#include "wake/utf16_constant.h"
#include "wake/window_layout.h"

namespace qitong::win32 {
namespace {

HWND LoadedWindow(MainWindow& window) {
  if (!window.Load(GetModuleHandleW(nullptr))) return nullptr;
  return FindWindowW(kMainWindowClass, nullptr);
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
       {Case{kLabelId, false}, Case{kEditId, false}, Case{kButtonId, true}}) {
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

MSG KeyDown(HWND target, UINT message, WPARAM key) {
  MSG msg{};
  msg.hwnd = target;
  msg.message = message;
  msg.wParam = key;
  return msg;
}

// Holds the given keys down in this thread's key state (all others up).
void HoldKeys(std::initializer_list<int> keys) {
  BYTE state[256] = {};
  for (const int key : keys) state[key] = 0x80;
  SetKeyboardState(state);
}

TEST(MainWindowWin32, EscChordsThatClose) {
  struct Case {
    const char* chord;
    UINT message;
    std::initializer_list<int> held;
    bool closes;
  };
  const Case cases[] = {
      {"Esc", WM_KEYDOWN, {}, true},
      {"Shift+Esc", WM_KEYDOWN, {VK_SHIFT, VK_LSHIFT}, true},
      {"Ctrl+Esc", WM_KEYDOWN, {VK_CONTROL, VK_LCONTROL}, true},
      {"Ctrl+Shift+Esc", WM_KEYDOWN, {VK_CONTROL, VK_SHIFT}, true},
      {"Alt+Esc", WM_SYSKEYDOWN, {VK_MENU, VK_LMENU}, false},
      {"Ctrl+Alt+Esc", WM_KEYDOWN, {VK_CONTROL, VK_MENU}, false},
      {"Win+Esc", WM_KEYDOWN, {VK_LWIN}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chord);
    MainWindow window;
    const HWND main = LoadedWindow(window);
    ASSERT_NE(main, nullptr);
    const HWND edit = GetDlgItem(main, kEditId);
    SetFocus(edit);
    HoldKeys(c.held);
    const MSG key = KeyDown(edit, c.message, VK_ESCAPE);
    if (!window.PreTranslateMessage(key)) DispatchMessageW(&key);
    HoldKeys({});
    EXPECT_EQ(!window.exists(), c.closes);
  }
}

TEST(MainWindowWin32, TabIntoTheBoxKeepsCaretAndSelection) {
  struct Case {
    int start;
    int end;
  };
  for (const Case& c : {Case{0, 0}, Case{5, 5}, Case{3, 8}, Case{0, 17}}) {
    SCOPED_TRACE(testing::Message() << c.start << "," << c.end);
    MainWindow window;
    const HWND main = LoadedWindow(window);
    ASSERT_NE(main, nullptr);
    const HWND edit = GetDlgItem(main, kEditId);
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(c.start), c.end);
    HoldKeys({});
    window.PreTranslateMessage(KeyDown(edit, WM_KEYDOWN, VK_TAB));
    ASSERT_EQ(GetFocus(), GetDlgItem(main, kButtonId));
    window.PreTranslateMessage(KeyDown(GetFocus(), WM_KEYDOWN, VK_TAB));
    ASSERT_EQ(GetFocus(), edit);
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, static_cast<DWORD>(c.start));
    EXPECT_EQ(end, static_cast<DWORD>(c.end));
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
    const HWND main = FindWindowW(kMainWindowClass, nullptr);
    const HWND edit = GetDlgItem(main, kEditId);
    SendMessageW(main, WM_COMMAND, MAKEWPARAM(kEditId, EN_ERRSPACE),
                 reinterpret_cast<LPARAM>(edit));
  }
}

// Runs inside the error box's loop: answers the box as a user would.
void CALLBACK AnswerErrorBox(HWND /*hwnd*/, UINT /*message*/, UINT_PTR timer,
                             DWORD /*time*/) {
  const HWND box = FindWindowW(L"#32770", kUtf16<wchar_t, kWindowTitle>.units);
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
