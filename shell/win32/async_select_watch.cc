/*
 * Reads on a socket are delivered as messages to a hidden message-only window. The factory from
 * MakeWatchFactory registers the socket for FD_READ, and stores that socket and its callback in
 * the window. The Watch it returns cancels the registration when destroyed. WindowProc finds the
 * window object through GWLP_USERDATA and runs the callback only for the socket currently stored.
 */
#include "shell/win32/async_select_watch.h"

#include <utility>

namespace qitong::win32 {
namespace {

constexpr wchar_t kClassName[] = L"QitongSocketNotify";

// The atom is cached across calls; a failed registration leaves it 0, so the next call tries
// again.
ATOM RegisterNotificationClass(HINSTANCE instance) {
  static ATOM atom = 0;
  if (atom != 0) return atom;
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.hInstance = instance;
  window_class.lpszClassName = kClassName;
  atom = RegisterClassExW(&window_class);
  return atom;
}

}  // namespace

class NotificationWindow::Watch : public net::ReadinessWatch {
 public:
  Watch(NotificationWindow& window, net::NativeSocket socket)
      : window_(window), socket_(socket) {}
  // A zero event mask cancels the socket's notifications; the window's state is cleared only if no
  // later watch has replaced this socket.
  ~Watch() override {
    ::WSAAsyncSelect(socket_, window_.hwnd_, 0, 0);
    if (window_.socket_ == socket_) {
      window_.socket_ = net::kInvalidSocket;
      window_.on_readable_ = nullptr;
    }
  }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

 private:
  NotificationWindow& window_;
  net::NativeSocket socket_;
};

NotificationWindow::NotificationWindow() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  if (RegisterNotificationClass(instance) == 0) return;
  hwnd_ = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                          nullptr, instance, nullptr);
  if (hwnd_ == nullptr) return;
  // Set before the procedure is swapped in, so WindowProc finds this object from the first message
  // it handles.
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(
      hwnd_, GWLP_WNDPROC,
      reinterpret_cast<LONG_PTR>(&NotificationWindow::WindowProc));
}

NotificationWindow::~NotificationWindow() {
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
}

net::WatchFactory NotificationWindow::MakeWatchFactory() {
  return [this](net::NativeSocket socket, std::function<void()> on_readable)
             -> std::unique_ptr<net::ReadinessWatch> {
    if (hwnd_ == nullptr) return nullptr;
    // On failure the window's stored socket and callback stay as they were.
    if (::WSAAsyncSelect(socket, hwnd_, kSocketMessage, FD_READ) != 0) {
      return nullptr;
    }
    // Replaces any earlier socket: only the latest one's notifications run a callback.
    socket_ = socket;
    on_readable_ = std::move(on_readable);
    return std::make_unique<Watch>(*this, socket);
  };
}

LRESULT CALLBACK NotificationWindow::WindowProc(HWND hwnd, UINT message,
                                                WPARAM wparam, LPARAM lparam) {
  if (message == kSocketMessage) {
    auto* self = reinterpret_cast<NotificationWindow*>(
        GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // A notification queued for a socket that was closed meanwhile is stale.
    if (self != nullptr && wparam == self->socket_ && self->on_readable_) {
      // Copied: the receive path may reopen the socket and replace it.
      const std::function<void()> on_readable = self->on_readable_;
      on_readable();
    }
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace qitong::win32
