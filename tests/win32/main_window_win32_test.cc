// The Windows window's items, loaded in this process. Its datagram
// component binds UDP 19730, so this runs in the private network namespace.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace qitong::win32
