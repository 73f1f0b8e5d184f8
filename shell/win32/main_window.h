// The program's one window on USER32/GDI32/COMCTL32: the label, the edit
// box, the wake button and the datagram component.
#ifndef QITONG_SHELL_WIN32_MAIN_WINDOW_H_
#define QITONG_SHELL_WIN32_MAIN_WINDOW_H_

#include <winsock2.h>  // also brings windows.h, in the order it needs

#include <memory>
#include <string>
#include <string_view>

#include "net/datagram.h"
#include "shell/win32/async_select_watch.h"
#include "wake/wake_command.h"
#include "wake/window_layout.h"

namespace qitong::win32 {

// The window's class, by which tests find it.
inline constexpr wchar_t kMainWindowClass[] = L"QitongWakeMainWindow";

// Memory ran out, in our code, the C++ library or the edit control: the
// error box if one can still be shown, then exit code -1 at once. Nothing
// half-built goes out, since a click sends only a finished packet.
[[noreturn]] void FailForMemory();

class MainWindow {
 public:
  MainWindow() = default;
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Creates the window hidden with its items, then shows and activates it.
  // False when the platform refuses the window or one of its items.
  bool Load(HINSTANCE instance);

  bool exists() const { return hwnd_ != nullptr; }

  // The keys the window examines before the focused control sees them.
  // True when the message was consumed and must not be dispatched.
  bool PreTranslateMessage(const MSG& message);

 private:
  struct FontDeleter {
    void operator()(HFONT font) const { DeleteObject(font); }
  };

  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam,
                                     LPARAM lparam);
  LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  bool CreateItems(HINSTANCE instance);
  void KeepOuterSize();
  void MoveFocus(bool backwards);
  std::string ReadMacText() const;

  HWND hwnd_ = nullptr;
  HWND label_ = nullptr;
  HWND edit_ = nullptr;
  HWND button_ = nullptr;
  // The control to give the focus back to on activation.
  HWND focus_memory_ = nullptr;
  std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter> font_;
  // Declared before the component so that it outlives the component's watch.
  std::unique_ptr<NotificationWindow> notification_window_;
  std::unique_ptr<net::Datagram> datagram_;
  // Outlives the window: freed with this object, after the message loop.
  std::unique_ptr<WakeCommand> command_;
};

}  // namespace qitong::win32

#endif  // QITONG_SHELL_WIN32_MAIN_WINDOW_H_
