// How the code page conversions step through UTF-8 they must repair: both
// builds replace a malformed byte on its own, so they agree on the result.
#ifndef QITONG_WAKE_UTF8_SEQUENCE_H_
#define QITONG_WAKE_UTF8_SEQUENCE_H_

#include <cstddef>
#include <string_view>

namespace qitong {

inline bool IsUtf8Continuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Length of the UTF-8 sequence that starts `text` (not empty), or 1 when it
// is not a well-formed one (an overlong form, a surrogate or a code point
// above U+10FFFF is not).
inline std::size_t Utf8SequenceLength(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 1;
  // The second byte's range, narrower after E0, ED, F0 and F4.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  }
  if (length > text.size()) return 1;
  if (length > 1) {
    const auto second = static_cast<unsigned char>(text[1]);
    if (second < low || second > high) return 1;
  }
  for (std::size_t i = 2; i < length; ++i) {
    if (!IsUtf8Continuation(text[i])) return 1;
  }
  return length;
}

}  // namespace qitong

#endif  // QITONG_WAKE_UTF8_SEQUENCE_H_
