// Readiness watch for the datagram component on Windows: Windows Sockets
// posts read notifications (WSAAsyncSelect) to a hidden message-only
// window, whose procedure runs the receive path on the GUI thread.
#ifndef QITONG_SHELL_WIN32_ASYNC_SELECT_WATCH_H_
#define QITONG_SHELL_WIN32_ASYNC_SELECT_WATCH_H_

#include <winsock2.h>  // also brings windows.h, in the order it needs

#include <functional>
#include <memory>

#include "net/datagram.h"
#include "wake/non_copyable.h"

namespace qitong::win32 {

// The private message the socket's read notifications arrive as.
inline constexpr UINT kSocketMessage = 32888;

// The hidden notification window. One socket is watched at a time; it must
// outlive every watch it made.
class NotificationWindow : private NonCopyable {
 public:
  NotificationWindow();
  ~NotificationWindow();

  bool valid() const { return hwnd_ != nullptr; }
  HWND hwnd() const { return hwnd_; }

  // For net::Datagram. Null when the window is missing or the socket
  // cannot be registered; the component then drops its socket.
  net::WatchFactory MakeWatchFactory();

 private:
  class Watch;
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam,
                                     LPARAM lparam);

  HWND hwnd_ = nullptr;
  net::NativeSocket socket_ = net::kInvalidSocket;
  std::function<void()> on_readable_;
};

}  // namespace qitong::win32

#endif  // QITONG_SHELL_WIN32_ASYNC_SELECT_WATCH_H_
