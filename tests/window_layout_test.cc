// The window as its users and their scripts know it. Both front ends and
// every window test read these values from the one header; this is where a
// change to them shows.
#include "wake/window_layout.h"

#include <gtest/gtest.h>

#include <string_view>

#include "wake/utf16_constant.h"

namespace qitong {
namespace {

// Each text is compared with the characters written out here, so a change to any constant in the
// header fails with the case's name printed beside it.
TEST(WindowLayoutTest, TextsAreTheOnesUsersKnow) {
  const struct {
    std::string_view name;
    std::string_view text;
    std::string_view known;
  } cases[] = {
      {"title", kWindowTitle, "栖桐远程开机程序"},
      {"label", kLabelText, "MAC地址"},
      {"edit box", kDefaultMacText, "AA-AA-AA-AA-AA-AA"},
      {"button", kButtonText, "远程唤醒"},
      {"label's name", kLabelName, "标签1"},
      {"edit box's name", kEditName, "编辑框1"},
      {"button's name", kButtonName, "按钮1"},
      {"datagram component's name", kDatagramName, "数据报1"},
      {"report caption", kReportCaption, "信息："},
      {"sent", kReportSent, "发送唤醒数据包成功"},
      {"not sent", kReportFailed, "发送唤醒数据包失败"},
      {"out of memory", kOutOfMemoryText, "内存不足，程序无法继续运行。"},
      {"no window", kNoWindowText, "无法创建程序窗口。"},
  };
  // EXPECT_EQ does not stop at a mismatch, so one run reports every changed text, each tagged with
  // its name.
  for (const auto& c : cases) EXPECT_EQ(c.text, c.known) << c.name;
}

TEST(WindowLayoutTest, ItemsStandWhereUsersKnowThem) {
  // The window is fixed at 427 by 105; each item below is given as left, top, width and height,
  // with its control id.
  EXPECT_EQ(kWindowWidth, 427);
  EXPECT_EQ(kWindowHeight, 105);
  const struct {
    const char* name;
    ItemPlace place;
    ItemPlace known;
    int id;
    int known_id;
  } cases[] = {
      {"label", kLabelPlace, {10, 8, 80, 56}, kLabelId, 1001},
      {"edit box", kEditPlace, {103, 16, 208, 40}, kEditId, 1002},
      {"button", kButtonPlace, {317, 16, 88, 40}, kButtonId, 1003},
  };
  for (const auto& c : cases) {
    // SCOPED_TRACE adds the item's name to every failure inside this iteration.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.place.left, c.known.left);
    EXPECT_EQ(c.place.top, c.known.top);
    EXPECT_EQ(c.place.width, c.known.width);
    EXPECT_EQ(c.place.height, c.known.height);
    EXPECT_EQ(c.id, c.known_id);
  }
}

template <typename Unit, std::size_t Length>
std::basic_string_view<Unit> View(const Utf16Constant<Unit, Length>& text) {
  // The view covers only Length units, so it stops before the terminating zero unit that the test
  // reads separately.
  return {text.units, Length};
}

TEST(Utf16ConstantTest, EncodesEachSequenceLength) {
  // One, two, three and four bytes; the last a surrogate pair.
  constexpr std::string_view kMixed = "A\u00e9\u6816\U0001F600.";
  // Utf16Length counts the UTF-16 units at compile time: 'A', 'é' and '栖' give one each, the emoji
  // a surrogate pair of two, and '.' one, so 6 in all.
  constexpr auto kMixed16 = ToUtf16<char16_t, Utf16Length(kMixed)>(kMixed);
  EXPECT_EQ(View(kMixed16), std::u16string_view(u"A\u00e9\u6816\U0001F600."));
  // The array holds a zero unit just past the last encoded unit.
  EXPECT_EQ(kMixed16.units[kMixed16.size()], u'\0');
  // kUtf16 converts a header constant directly, and the result must match the u"" literal.
  EXPECT_EQ(View(kUtf16<char16_t, kWindowTitle>),
            std::u16string_view(u"栖桐远程开机程序"));
  // Even empty input yields a buffer whose first unit is the terminator.
  constexpr auto kEmpty = ToUtf16<char16_t, Utf16Length("")>("");
  EXPECT_EQ(kEmpty.units[0], u'\0');
#ifdef _WIN32
  // Only where wchar_t is a 16-bit unit is it checked as a UTF-16 target.
  constexpr auto kMixedWide = ToUtf16<wchar_t, Utf16Length(kMixed)>(kMixed);
  EXPECT_EQ(View(kMixedWide), std::wstring_view(L"A\u00e9\u6816\U0001F600."));
#endif
}

}  // namespace
}  // namespace qitong
