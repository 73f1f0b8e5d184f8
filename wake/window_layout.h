// The window's texts and the places of its items, as both front ends show
// them and the tests look for them. The scripts read them through
// tests/e2e/window_layout.cc; tests/window_layout_test.cc holds them to the
// values users know. Texts are UTF-8; a Windows front end widens them for
// the wide-character calls.
#ifndef QITONG_WAKE_WINDOW_LAYOUT_H_
#define QITONG_WAKE_WINDOW_LAYOUT_H_

#include <string_view>

#include "wake/window_size.h"

namespace qitong {

inline constexpr std::string_view kWindowTitle = "栖桐远程开机程序";

// An item's place in the window's client area, in pixels.
struct ItemPlace {
  int left;
  int top;
  int width;
  int height;
};

inline constexpr ItemPlace kLabelPlace{10, 8, 80, 56};
inline constexpr ItemPlace kEditPlace{103, 16, 208, 40};
inline constexpr ItemPlace kButtonPlace{317, 16, 88, 40};

inline constexpr std::string_view kLabelText = "MAC地址";
inline constexpr std::string_view kDefaultMacText = "AA-AA-AA-AA-AA-AA";
inline constexpr std::string_view kButtonText = "远程唤醒";

// The items' names (Qt's object names), the datagram component's included.
inline constexpr std::string_view kLabelName = "标签1";
inline constexpr std::string_view kEditName = "编辑框1";
inline constexpr std::string_view kButtonName = "按钮1";
inline constexpr std::string_view kDatagramName = "数据报1";

// The items' control ids in the Windows build. Not IDOK or IDCANCEL: no key
// may reach the button as a command.
inline constexpr int kLabelId = 1001;
inline constexpr int kEditId = 1002;
inline constexpr int kButtonId = 1003;

// The report box a click opens.
inline constexpr std::string_view kReportCaption = "信息：";
inline constexpr std::string_view kReportSent = "发送唤醒数据包成功";
inline constexpr std::string_view kReportFailed = "发送唤醒数据包失败";

// The error boxes, under the window's title: memory ran out; the Windows
// build could not make its window.
inline constexpr std::string_view kOutOfMemoryText =
    "内存不足，程序无法继续运行。";
inline constexpr std::string_view kNoWindowText = "无法创建程序窗口。";

}  // namespace qitong

#endif  // QITONG_WAKE_WINDOW_LAYOUT_H_
