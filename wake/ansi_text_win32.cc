// UTF-8 to code page 936 with the system's converter, called as the
// window's GetWindowTextA calls it: no flags, the code page's default
// character for what it cannot hold.
#include <windows.h>

#include <cstddef>

#include "wake/ansi_text.h"
#include "wake/utf8_sequence.h"

namespace qitong {
namespace {

constexpr wchar_t kReplacement = 0xFFFD;  // becomes "?" in code page 936
constexpr UINT kChinese = 936;

// Strict UTF-8 to UTF-16; false on any malformed sequence.
bool AppendWide(std::string_view utf8, std::wstring& wide) {
  if (utf8.empty()) return true;
  const int size =
      ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                            static_cast<int>(utf8.size()), nullptr, 0);
  if (size <= 0) return false;
  const std::size_t start = wide.size();
  wide.resize(start + static_cast<std::size_t>(size));
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                        static_cast<int>(utf8.size()), wide.data() + start,
                        size);
  return true;
}

std::wstring Decode(std::string_view utf8) {
  std::wstring wide;
  wide.reserve(utf8.size());
  if (AppendWide(utf8, wide)) return wide;
  wide.clear();
  while (!utf8.empty()) {
    const std::size_t length = Utf8SequenceLength(utf8);
    const std::string_view piece = utf8.substr(0, length);
    if (static_cast<unsigned char>(piece[0]) < 0x80) {
      wide.push_back(static_cast<wchar_t>(piece[0]));
    } else if (!AppendWide(piece, wide)) {
      wide.push_back(kReplacement);
    }
    utf8.remove_prefix(length);
  }
  return wide;
}

}  // namespace

AnsiConverter::AnsiConverter() : handle_(nullptr) {}

AnsiConverter::~AnsiConverter() = default;

std::string Utf8ToAnsi(std::string_view utf8) {
  return AnsiConverter().Convert(utf8);
}

std::string AnsiConverter::Convert(std::string_view utf8) const {
  const std::wstring wide = Decode(utf8);
  if (wide.empty()) return {};
  const int wide_size = static_cast<int>(wide.size());
  const int size = ::WideCharToMultiByte(kChinese, 0, wide.data(), wide_size,
                                         nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) {
    ::WideCharToMultiByte(kChinese, 0, wide.data(), wide_size, out.data(), size,
                          nullptr, nullptr);
  }
  return out;
}

}  // namespace qitong
