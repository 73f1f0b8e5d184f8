// The baseline for the Windows start-up comparison: a bare window with a
// label, an edit box and a button, built like qitong-wake.exe but with no
// logic, no font, no colours, no sockets and no icon.
#include <windows.h>

#include "shell/win32/window_class.h"
#include "wake/window_layout.h"

namespace {

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam,
                            LPARAM lparam) {
  if (message == WM_KEYDOWN && wparam == VK_ESCAPE) {
    DestroyWindow(hwnd);
    return 0;
  }
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous*/,
                   LPSTR /*command_line*/, int /*show*/) {
  qitong::win32::LoadStandardControls();
  const WNDCLASSEXW window_class =
      qitong::win32::FaceWindowClass(instance, L"BareWindow", WindowProc);
  RegisterClassExW(&window_class);
  HWND hwnd = CreateWindowExW(
      0, L"BareWindow", L"bare", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
      (GetSystemMetrics(SM_CXSCREEN) - qitong::kWindowWidth) / 2,
      (GetSystemMetrics(SM_CYSCREEN) - qitong::kWindowHeight) / 2,
      qitong::kWindowWidth, qitong::kWindowHeight, nullptr, nullptr, instance,
      nullptr);
  if (hwnd == nullptr) return -1;
  const struct {
    DWORD ex_style;
    const wchar_t* window_class;
    const wchar_t* text;
    DWORD style;
    qitong::ItemPlace place;
  } items[] = {
      {0, WC_STATICW, L"label", 0, qitong::kLabelPlace},
      {WS_EX_CLIENTEDGE, WC_EDITW, L"edit", WS_TABSTOP, qitong::kEditPlace},
      {0, WC_BUTTONW, L"button", WS_TABSTOP, qitong::kButtonPlace},
  };
  for (const auto& item : items) {
    CreateWindowExW(item.ex_style, item.window_class, item.text,
                    WS_CHILD | WS_VISIBLE | item.style, item.place.left,
                    item.place.top, item.place.width, item.place.height, hwnd,
                    nullptr, instance, nullptr);
  }
  ShowWindow(hwnd, SW_SHOWNORMAL);
  UpdateWindow(hwnd);
  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
