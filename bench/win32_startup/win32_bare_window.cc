// The baseline for the Windows start-up comparison: a bare window with a
// label, an edit box and a button, built like qitong-wake.exe but with no
// logic, no font, no colours, no sockets and no icon.
// commctrl.h needs the types of windows.h.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include "wake/window_size.h"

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
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof(controls);
  controls.dwICC = ICC_STANDARD_CLASSES;
  InitCommonControlsEx(&controls);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground =
      reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_3DFACE + 1));
  window_class.lpszClassName = L"BareWindow";
  RegisterClassExW(&window_class);
  HWND hwnd = CreateWindowExW(
      0, L"BareWindow", L"bare", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
      (GetSystemMetrics(SM_CXSCREEN) - qitong::kWindowWidth) / 2,
      (GetSystemMetrics(SM_CYSCREEN) - qitong::kWindowHeight) / 2,
      qitong::kWindowWidth, qitong::kWindowHeight, nullptr, nullptr, instance,
      nullptr);
  if (hwnd == nullptr) return -1;
  CreateWindowExW(0, WC_STATICW, L"label", WS_CHILD | WS_VISIBLE, 10, 8, 80, 56,
                  hwnd, nullptr, instance, nullptr);
  CreateWindowExW(WS_EX_CLIENTEDGE, WC_EDITW, L"edit",
                  WS_CHILD | WS_VISIBLE | WS_TABSTOP, 103, 16, 208, 40, hwnd,
                  nullptr, instance, nullptr);
  CreateWindowExW(0, WC_BUTTONW, L"button", WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                  317, 16, 88, 40, hwnd, nullptr, instance, nullptr);
  ShowWindow(hwnd, SW_SHOWNORMAL);
  UpdateWindow(hwnd);
  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
