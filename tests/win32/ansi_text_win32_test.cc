// The Windows build's UTF-8 to code page 936 conversion gives the bytes
// the window reads with GetWindowTextA from an edit box holding the text;
// its UTF-8 to UTF-16 pair gives the wide-character calls their strings.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <string_view>

#include "wake/ansi_text.h"
#include "wake/utf16.h"

namespace qitong {
namespace {

std::wstring Wide(const std::string& utf8) {
  const int size = MultiByteToWideChar(
      CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                      wide.data(), size);
  return wide;
}

std::string ThroughEditBox(const std::string& utf8) {
  HWND edit = CreateWindowExW(0, L"EDIT", L"", WS_POPUP, 0, 0, 10, 10, nullptr,
                              nullptr, GetModuleHandleW(nullptr), nullptr);
  EXPECT_NE(edit, nullptr);
  SetWindowTextW(edit, Wide(utf8).c_str());
  const int length = GetWindowTextLengthA(edit);
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  const int copied = GetWindowTextA(edit, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
  DestroyWindow(edit);
  return text;
}

TEST(Utf8ToAnsiWin32Test, GivesWhatGetWindowTextAGives) {
  if (GetACP() != 936) GTEST_SKIP() << "the ANSI code page is " << GetACP();
  const char* const texts[] = {
      "AA-AA-AA-AA-AA-AA",
      "中",
      "１２",
      "AA-中-BB",
      "€",
      "A😀B",
      "한국",
      "😀😀中",
      "栖桐远程开机",
      "Ｍ：ＡＣ",
  };
  for (const char* text : texts) {
    EXPECT_EQ(Utf8ToAnsi(text), ThroughEditBox(text)) << text;
  }
}

TEST(Utf8ToAnsiWin32Test, ReplacesMalformedInputByteByByte) {
  EXPECT_EQ(Utf8ToAnsi("A\x80"
                       "B"),
            "A?B");
  EXPECT_EQ(Utf8ToAnsi("A\xE4\xB8"), "A??");
  EXPECT_EQ(Utf8ToAnsi("\xFF\xFE"), "??");
  EXPECT_EQ(Utf8ToAnsi("\xE0\x80\xAF"), "???");       // overlong
  EXPECT_EQ(Utf8ToAnsi("\xED\xA0\x80"), "???");       // a surrogate
  EXPECT_EQ(Utf8ToAnsi("\xF4\x90\x80\x80"), "????");  // past U+10FFFF
  EXPECT_EQ(Utf8ToAnsi("中\xFF"), "\xD6\xD0?");
  EXPECT_EQ(Utf8ToAnsi(""), "");
}

TEST(Utf16Test, ConvertsBothWays) {
  using std::string_view_literals::operator""sv;
  struct Case {
    std::string_view utf8;
    std::wstring_view wide;
  };
  const Case cases[] = {
      {"", L""},
      {"AA-AA-AA-AA-AA-AA", L"AA-AA-AA-AA-AA-AA"},
      {"栖桐远程开机程序", L"\u6816\u6850\u8fdc\u7a0b\u5f00\u673a\u7a0b\u5e8f"},
      // U+1F600, four bytes in UTF-8 and a surrogate pair in UTF-16.
      {"A\xF0\x9F\x98\x80"
       "B",
       L"A\xD83D\xDE00"
       L"B"},
      // The length counts, not a terminating NUL.
      {"A\0中\0"sv, L"A\0\u4e2d\0"sv},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.utf8));
    EXPECT_EQ(Utf8ToWide(c.utf8), c.wide);
    EXPECT_EQ(WideToUtf8(c.wide), c.utf8);
  }
}

TEST(Utf16Test, ReplacesWhatIsNotWellFormed) {
  EXPECT_EQ(Utf8ToWide("A\x80"
                       "B"),
            L"A\xFFFD"
            L"B");
  EXPECT_EQ(Utf8ToWide("\xFF"), L"\xFFFD");
  EXPECT_EQ(WideToUtf8(L"A\xD800"
                       L"B"),
            "A\xEF\xBF\xBD"
            "B");
}

}  // namespace
}  // namespace qitong
