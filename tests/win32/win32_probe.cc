// Reads the state of another program's window for the end-to-end test,
// through the calls Windows marshals between processes. UTF-8 lines on
// standard output.
//
//   win32_probe info TITLE    window and control geometry, styles, texts
//   win32_probe focus TITLE   the control that has the keyboard focus
//   win32_probe text TITLE    the texts of the window's static controls
//   win32_probe font FACE     what the font mapper gives for the window's
//                             stored font with that face ("" = default)
//   win32_probe fonts TITLE   the font each control was given
//   win32_probe close TITLE   posts WM_CLOSE, as a script or task list does
#include <windows.h>

#include <cstdio>
#include <string>

#include "wake/utf16_constant.h"
#include "wake/window_layout.h"

namespace {

// Converts UTF-16 to UTF-8 with two calls: the first sizes the output and the second fills it.
// Empty input returns at once, since a zero length is an error for this call.
std::string Narrow(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr,
                                         0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length,
                      nullptr, nullptr);
  return utf8;
}

// WriteFile on the raw handle puts the UTF-8 bytes out unchanged, with a bare "\n" ending each
// line.
void Print(const std::string& line) {
  const std::string out = line + "\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), out.data(),
            static_cast<DWORD>(out.size()), &written, nullptr);
}

// WM_GETTEXT, not GetWindowText: that one does not ask another process.
std::string Text(HWND hwnd) {
  // Text beyond 511 characters is cut, and the zeroed buffer keeps the result terminated even if
  // nothing is copied.
  wchar_t buffer[512] = {};
  SendMessageW(hwnd, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(buffer));
  return Narrow(buffer);
}

// Builds the same font the window's labels get (-20 high, bold, with the given face) and selects
// it into a screen device context. It then prints what the font mapper picked: face, height,
// internal leading, charset, and the widths of the label text and the default MAC text.
int PrintFont(const wchar_t* face) {
  HFONT font =
      CreateFontW(-20, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                  OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                  DEFAULT_PITCH | FF_DONTCARE, face);
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  wchar_t name[LF_FACESIZE] = {};
  GetTextFaceW(dc, LF_FACESIZE, name);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  std::string line = "font face=" + Narrow(name) +
                     " height=" + std::to_string(metrics.tmHeight) +
                     " leading=" + std::to_string(metrics.tmInternalLeading) +
                     " charset=" + std::to_string(metrics.tmCharSet);
  for (const wchar_t* sample :
       {qitong::kUtf16<wchar_t, qitong::kLabelText>.units,
        qitong::kUtf16<wchar_t, qitong::kDefaultMacText>.units}) {
    SIZE size{};
    GetTextExtentPoint32W(dc, sample, lstrlenW(sample), &size);
    line += " width(" + Narrow(sample) + ")=" + std::to_string(size.cx);
  }
  Print(line);
  // The old font goes back before the DC is released and the font deleted, because a font still
  // selected into a DC must not be deleted.
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  DeleteObject(font);
  return 0;
}

std::string ClassOf(HWND hwnd) {
  wchar_t buffer[128] = {};
  GetClassNameW(hwnd, buffer, 128);
  return Narrow(buffer);
}

// Prints eight zero-padded hex digits, so 0x20 gives "0x00000020".
std::string Hex(unsigned long value) {
  char buffer[16];
  std::snprintf(buffer, sizeof(buffer), "0x%08lx", value);
  return buffer;
}

// Prints position, then size: left 10, top 20, right 110, bottom 45 gives "10,20,100x25".
std::string Rect(const RECT& rect) {
  return std::to_string(rect.left) + "," + std::to_string(rect.top) + "," +
         std::to_string(rect.right - rect.left) + "x" +
         std::to_string(rect.bottom - rect.top);
}

// EnumChildWindows calls this for each child and grandchild, with the parent's handle packed into
// the LPARAM; returning TRUE lets the enumeration go on.
BOOL CALLBACK PrintControl(HWND child, LPARAM parent_value) {
  const auto parent = reinterpret_cast<HWND>(parent_value);
  RECT rect{};
  GetWindowRect(child, &rect);
  // Turns the screen rectangle into the parent's client coordinates, so positions are relative to
  // the window's client area.
  MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&rect), 2);
  const int id = GetDlgCtrlID(child);
  std::string line =
      "control id=" + std::to_string(id) + " class=" + ClassOf(child) +
      " rect=" + Rect(rect) + " style=" +
      Hex(static_cast<unsigned long>(GetWindowLongW(child, GWL_STYLE))) +
      " exstyle=" +
      Hex(static_cast<unsigned long>(GetWindowLongW(child, GWL_EXSTYLE)));
  // Only edit controls answer these messages, which give the selection start and end and the text
  // limit.
  if (ClassOf(child) == "Edit") {
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(child, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    line += " sel=" + std::to_string(start) + "," + std::to_string(end);
    line +=
        " limit=" + std::to_string(SendMessageW(child, EM_GETLIMITTEXT, 0, 0));
  }
  Print(line + " text=" + Text(child));
  return TRUE;
}

BOOL CALLBACK PrintControlFont(HWND child, LPARAM /*unused*/) {
  const auto font =
      reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0));
  LOGFONTW logical{};
  // A null font, or one GetObjectW cannot read, is printed as unreadable instead of with zeroed
  // fields.
  const bool known =
      font != nullptr && GetObjectW(font, sizeof(logical), &logical) != 0;
  Print("font id=" + std::to_string(GetDlgCtrlID(child)) +
        " gui=" + (font == GetStockObject(DEFAULT_GUI_FONT) ? "yes" : "no") +
        (known ? " height=" + std::to_string(logical.lfHeight) +
                     " weight=" + std::to_string(logical.lfWeight) +
                     " face=" + Narrow(logical.lfFaceName)
               : std::string(" unreadable")));
  return TRUE;
}

BOOL CALLBACK PrintStatic(HWND child, LPARAM /*unused*/) {
  // Only static controls are printed, and empty ones print nothing.
  if (ClassOf(child) == "Static" && !Text(child).empty()) {
    Print("static " + Text(child));
  }
  return TRUE;
}

}  // namespace

// Exit codes are 2 for wrong usage or an unknown command, 1 when no window has that title or the
// close cannot be posted, and 0 otherwise.
int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    Print("usage: win32_probe info|focus|text|fonts|close TITLE | font FACE");
    return 2;
  }
  const std::wstring command = argv[1];
  // The font command needs no window, so it runs before the title is looked up.
  if (command == L"font") return PrintFont(argv[2]);
  // With a null class name, a window of any class matches the title.
  const HWND hwnd = FindWindowW(nullptr, argv[2]);
  if (hwnd == nullptr) {
    Print("no window");
    return 1;
  }
  if (command == L"info") {
    RECT outer{};
    GetWindowRect(hwnd, &outer);
    RECT client{};
    GetClientRect(hwnd, &client);
    Print("window rect=" + Rect(outer) + " client=" + Rect(client) + " style=" +
          Hex(static_cast<unsigned long>(GetWindowLongW(hwnd, GWL_STYLE))) +
          " exstyle=" +
          Hex(static_cast<unsigned long>(GetWindowLongW(hwnd, GWL_EXSTYLE))) +
          " owner=" + (GetWindow(hwnd, GW_OWNER) ? "yes" : "no") +
          " enabled=" + (IsWindowEnabled(hwnd) ? "yes" : "no") + " icon=" +
          (GetClassLongPtrW(hwnd, GCLP_HICON) ? "yes" : "no") + " smallicon=" +
          (GetClassLongPtrW(hwnd, GCLP_HICONSM) ? "yes" : "no"));
    EnumChildWindows(hwnd, PrintControl, reinterpret_cast<LPARAM>(hwnd));
    return 0;
  }
  if (command == L"focus") {
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    // GetFocus only sees the calling thread, so the focus is read from the GUI thread that owns
    // the target window.
    const DWORD thread = GetWindowThreadProcessId(hwnd, nullptr);
    if (!GetGUIThreadInfo(thread, &info) || info.hwndFocus == nullptr) {
      Print("focus none");
      return 0;
    }
    Print("focus id=" + std::to_string(GetDlgCtrlID(info.hwndFocus)) +
          " class=" + ClassOf(info.hwndFocus) +
          " text=" + Text(info.hwndFocus));
    return 0;
  }
  if (command == L"fonts") {
    EnumChildWindows(hwnd, PrintControlFont, 0);
    return 0;
  }
  if (command == L"close") {
    // The message is posted rather than sent, so the probe does not wait for the other program to
    // handle the close.
    return PostMessageW(hwnd, WM_CLOSE, 0, 0) ? 0 : 1;
  }
  if (command == L"text") {
    EnumChildWindows(hwnd, PrintStatic, 0);
    return 0;
  }
  Print("unknown command");
  return 2;
}
