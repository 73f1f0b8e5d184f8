// Where each window of the Windows build starts, the start-up benchmark's
// bare one included: the common controls' standard classes, and a window
// class on the 3-D face colour. Include windows.h (or winsock2.h) first.
#ifndef QITONG_SHELL_WIN32_WINDOW_CLASS_H_
#define QITONG_SHELL_WIN32_WINDOW_CLASS_H_

#include <commctrl.h>

namespace qitong::win32 {

// The static, edit and button classes, from the version the manifest asks
// for.
inline void LoadStandardControls() {
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof(controls);
  controls.dwICC = ICC_STANDARD_CLASSES;
  InitCommonControlsEx(&controls);
}

// A class for top-level windows: the arrow cursor, the face colour behind
// the items, no icon.
inline WNDCLASSEXW FaceWindowClass(HINSTANCE instance, const wchar_t* name,
                                   WNDPROC procedure) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground =
      reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_3DFACE + 1));
  window_class.lpszClassName = name;
  return window_class;
}

}  // namespace qitong::win32

#endif  // QITONG_SHELL_WIN32_WINDOW_CLASS_H_
