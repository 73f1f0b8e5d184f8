#include "shell/win32/main_window.h"

#include <type_traits>
#include <utility>

#include "shell/win32/window_class.h"
#include "wake/utf16.h"
#include "wake/utf16_constant.h"

namespace qitong::win32 {
namespace {

constexpr int kIconId = 1;

constexpr DWORD kWindowStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr COLORREF kLabelTextColour = RGB(0, 0, 0);
constexpr COLORREF kEditTextColour = RGB(0, 128, 0);
constexpr COLORREF kEditBackColour = RGB(0, 0, 0);

HMENU ControlId(int id) {
  return reinterpret_cast<HMENU>(static_cast<INT_PTR>(id));
}

HWND CreateItem(HWND parent, HINSTANCE instance, DWORD ex_style,
                const wchar_t* window_class, std::string_view text, DWORD style,
                const ItemPlace& place, int id) {
  return CreateWindowExW(ex_style, window_class, Utf8ToWide(text).c_str(),
                         WS_CHILD | WS_VISIBLE | style, place.left, place.top,
                         place.width, place.height, parent, ControlId(id),
                         instance, nullptr);
}

void ShowReportBox(std::string_view caption, std::string_view text) {
  MessageBoxW(nullptr, Utf8ToWide(text).c_str(), Utf8ToWide(caption).c_str(),
              MB_OK | MB_TASKMODAL);
}

}  // namespace

[[noreturn]] void FailForMemory() {
  static bool failing = false;
  if (!failing) {
    failing = true;  // the box's own loop may run out again: just end then
    // Texts made by the compiler: showing them needs no memory of its own.
    MessageBoxW(nullptr, kUtf16<wchar_t, kOutOfMemoryText>.units,
                kUtf16<wchar_t, kWindowTitle>.units,
                MB_OK | MB_ICONERROR | MB_TASKMODAL);
  }
  ExitProcess(static_cast<UINT>(-1));
}

MainWindow::~MainWindow() {
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
}

bool MainWindow::Load(HINSTANCE instance) {
  LoadStandardControls();

  WNDCLASSEXW window_class =
      FaceWindowClass(instance, kMainWindowClass, &MainWindow::WindowProc);
  window_class.hIcon = static_cast<HICON>(LoadImageW(
      instance, MAKEINTRESOURCEW(kIconId), IMAGE_ICON,
      GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), LR_SHARED));
  window_class.hIconSm = static_cast<HICON>(LoadImageW(
      instance, MAKEINTRESOURCEW(kIconId), IMAGE_ICON,
      GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_SHARED));
  // A second window in the same process (the tests) finds the class there.
  if (RegisterClassExW(&window_class) == 0 &&
      GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return false;
  }

  // Centred once on the full primary screen; integer division truncates
  // toward zero, so a narrow screen gives a negative left.
  const int left = (GetSystemMetrics(SM_CXSCREEN) - kWindowWidth) / 2;
  const int top = (GetSystemMetrics(SM_CYSCREEN) - kWindowHeight) / 2;
  hwnd_ = CreateWindowExW(0, kMainWindowClass, Utf8ToWide(kWindowTitle).c_str(),
                          kWindowStyle, left, top, kWindowWidth, kWindowHeight,
                          nullptr, nullptr, instance, this);
  if (hwnd_ == nullptr) return false;
  KeepOuterSize();
  if (!CreateItems(instance)) {
    DestroyWindow(hwnd_);
    // Destroying it posted the quit message, which would close the error
    // box at once.
    MSG quit{};
    PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    return false;
  }

  ShowWindow(hwnd_, SW_SHOWNORMAL);
  KeepOuterSize();
  UpdateWindow(hwnd_);
  return true;
}

bool MainWindow::CreateItems(HINSTANCE instance) {
  font_.reset(CreateFontW(-20, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE,
                          DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                          DEFAULT_PITCH | FF_DONTCARE, L""));
  label_ = CreateItem(hwnd_, instance, 0, WC_STATICW, kLabelText,
                      SS_LEFTNOWORDWRAP | SS_CENTERIMAGE | SS_NOPREFIX,
                      kLabelPlace, kLabelId);
  edit_ =
      CreateItem(hwnd_, instance, WS_EX_CLIENTEDGE, WC_EDITW, kDefaultMacText,
                 WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL, kEditPlace, kEditId);
  button_ = CreateItem(hwnd_, instance, 0, WC_BUTTONW, kButtonText,
                       WS_TABSTOP | BS_PUSHBUTTON | BS_MULTILINE, kButtonPlace,
                       kButtonId);
  if (label_ == nullptr || edit_ == nullptr || button_ == nullptr) {
    return false;
  }
  const auto font = reinterpret_cast<WPARAM>(font_.get());
  SendMessageW(label_, WM_SETFONT, font, FALSE);
  SendMessageW(edit_, WM_SETFONT, font, FALSE);
  SendMessageW(button_, WM_SETFONT,
               reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
               FALSE);
  SendMessageW(edit_, EM_SETLIMITTEXT, 0, 0);
  SendMessageW(edit_, EM_SETSEL, 0, 0);
  // Both controls carry tab order 0, and the later one wins the tie.
  focus_memory_ = button_;

  notification_window_ = std::make_unique<NotificationWindow>();
  datagram_ =
      std::make_unique<net::Datagram>(notification_window_->MakeWatchFactory());
  command_ = std::make_unique<WakeCommand>(
      *datagram_, [this] { return ReadMacText(); }, &ShowReportBox);
  return true;
}

void MainWindow::KeepOuterSize() {
  RECT outer{};
  if (!GetWindowRect(hwnd_, &outer)) return;
  if (outer.right - outer.left == kWindowWidth &&
      outer.bottom - outer.top == kWindowHeight) {
    return;
  }
  SetWindowPos(hwnd_, nullptr, 0, 0, kWindowWidth, kWindowHeight,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

std::string MainWindow::ReadMacText() const {
  // Already in the ANSI code page: its bytes are what the packet is built
  // from, so no conversion runs here.
  const int length = GetWindowTextLengthA(edit_);
  if (length <= 0) return {};
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  SetLastError(ERROR_SUCCESS);
  const int copied = GetWindowTextA(edit_, text.data(), length + 1);
  // The system's own copy of a long text can run out of memory: sending
  // the empty text's packet instead would be a half-done click.
  if (copied <= 0 && (GetLastError() == ERROR_NOT_ENOUGH_MEMORY ||
                      GetLastError() == ERROR_OUTOFMEMORY)) {
    FailForMemory();
  }
  text.resize(copied > 0 ? static_cast<std::size_t>(copied) : 0);
  return text;
}

void MainWindow::MoveFocus(bool backwards) {
  // The ring in tab order: equal values in reverse item order.
  const HWND ring[] = {button_, edit_};
  constexpr int kCount = 2;
  const HWND focus = GetFocus();
  int current = -1;
  for (int i = 0; i < kCount; ++i) {
    if (ring[i] == focus) current = i;
  }
  int next = 0;
  if (current >= 0) {
    next = backwards ? (current + kCount - 1) % kCount : (current + 1) % kCount;
  } else if (backwards) {
    next = kCount - 1;
  }
  SetFocus(ring[next]);
}

bool MainWindow::PreTranslateMessage(const MSG& message) {
  if (hwnd_ == nullptr || message.message != WM_KEYDOWN) return false;
  if (message.hwnd != hwnd_ && !IsChild(hwnd_, message.hwnd)) return false;
  switch (message.wParam) {
    case VK_ESCAPE:
      // Shift+Esc and Ctrl+Esc close too; a chord with Alt (Alt+Esc alone
      // comes as a system key) or Win belongs to the desktop.
      if ((GetKeyState(VK_MENU) & 0x8000) != 0 ||
          (GetKeyState(VK_LWIN) & 0x8000) != 0 ||
          (GetKeyState(VK_RWIN) & 0x8000) != 0) {
        return false;
      }
      SendMessageW(hwnd_, WM_CLOSE, 0, 0);
      return true;
    case VK_TAB:
      MoveFocus((GetKeyState(VK_SHIFT) & 0x8000) != 0);
      return true;
    case VK_RETURN:  // no default button, and the edit box has one line
    case VK_F1:      // no help
      return true;
    default:
      return false;
  }
}

LRESULT CALLBACK MainWindow::WindowProc(HWND hwnd, UINT message, WPARAM wparam,
                                        LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self =
      reinterpret_cast<MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self == nullptr || self->hwnd_ != hwnd) {
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
  return self->HandleMessage(hwnd, message, wparam, lparam);
}

LRESULT MainWindow::HandleMessage(HWND hwnd, UINT message, WPARAM wparam,
                                  LPARAM lparam) {
  switch (message) {
    case WM_CTLCOLORSTATIC:
      if (reinterpret_cast<HWND>(lparam) == label_) {
        const auto dc = reinterpret_cast<HDC>(wparam);
        SetTextColor(dc, kLabelTextColour);
        SetBkColor(dc, GetSysColor(COLOR_3DFACE));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_3DFACE));
      }
      break;
    case WM_CTLCOLOREDIT:
      if (reinterpret_cast<HWND>(lparam) == edit_) {
        const auto dc = reinterpret_cast<HDC>(wparam);
        SetTextColor(dc, kEditTextColour);
        SetBkColor(dc, kEditBackColour);
        return reinterpret_cast<LRESULT>(GetStockObject(BLACK_BRUSH));
      }
      break;
    case WM_COMMAND:
      if (LOWORD(wparam) == kEditId && HIWORD(wparam) == EN_ERRSPACE) {
        FailForMemory();
      }
      if (LOWORD(wparam) == kButtonId && HIWORD(wparam) == BN_CLICKED &&
          command_) {
        command_->WakeButtonClicked();
        return 0;
      }
      break;
    case WM_ACTIVATE:
      if (LOWORD(wparam) == WA_INACTIVE) {
        const HWND focus = GetFocus();
        if (focus == edit_ || focus == button_) focus_memory_ = focus;
      } else if (focus_memory_ != nullptr) {
        SetFocus(focus_memory_);
      }
      return 0;
    case WM_SETFOCUS:
      if (focus_memory_ != nullptr) SetFocus(focus_memory_);
      return 0;
    case WM_DESTROY:
      // The component closes its socket and stops Windows Sockets here. The
      // command stays until the loop has ended: a close from outside (a
      // script, a task list, a shutdown) can arrive while a click is still
      // inside its report box, and that click returns through the command.
      // Nothing calls it again once hwnd_ is cleared.
      datagram_.reset();
      notification_window_.reset();
      hwnd_ = nullptr;
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  // The handle the message came with: one whose handling destroyed the
  // window finds hwnd_ cleared.
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace qitong::win32
