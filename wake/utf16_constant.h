// UTF-8 constants as UTF-16 at compile time: the text of a box that must be
// shown when no memory is left to convert it.
#ifndef QITONG_WAKE_UTF16_CONSTANT_H_
#define QITONG_WAKE_UTF16_CONSTANT_H_

#include <cstddef>
#include <string_view>

namespace qitong {

// Code units the UTF-16 form of well-formed UTF-8 takes.
constexpr std::size_t Utf16Length(std::string_view utf8) {
  std::size_t units = 0;
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
  }
  return units;
}

// `Length` code units and a NUL; `Unit` is char16_t, or wchar_t on Windows.
template <typename Unit, std::size_t Length>
struct Utf16Constant {
  Unit units[Length + 1];
  static constexpr std::size_t size() { return Length; }
};

// Well-formed UTF-8 only: meant for the program's own constants.
template <typename Unit, std::size_t Length>
constexpr Utf16Constant<Unit, Length> ToUtf16(std::string_view utf8) {
  Utf16Constant<Unit, Length> result{};
  std::size_t out = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    std::size_t length = 1;
    if (lead >= 0xF0) {
      length = 4;
    } else if (lead >= 0xE0) {
      length = 3;
    } else if (lead >= 0xC0) {
      length = 2;
    }
    // The lead byte keeps 7 bits alone, else 6 less the sequence's length.
    auto code =
        static_cast<char32_t>(length == 1 ? lead : lead & (0x7F >> length));
    for (std::size_t k = 1; k < length; ++k) {
      code = (code << 6) |
             (static_cast<unsigned char>(utf8[i + k]) & char32_t{0x3F});
    }
    i += length;
    if (code >= 0x10000) {
      code -= 0x10000;
      result.units[out++] = static_cast<Unit>(0xD800 + (code >> 10));
      result.units[out++] = static_cast<Unit>(0xDC00 + (code & 0x3FF));
    } else {
      result.units[out++] = static_cast<Unit>(code);
    }
  }
  return result;
}

// The UTF-16 form of a string_view constant, made once:
// kUtf16<wchar_t, kWindowTitle>.units.
template <typename Unit, const std::string_view& kText>
inline constexpr auto kUtf16 = ToUtf16<Unit, Utf16Length(kText)>(kText);

}  // namespace qitong

#endif  // QITONG_WAKE_UTF16_CONSTANT_H_
