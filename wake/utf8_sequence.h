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
// is not a well-formed one.
inline std::size_t Utf8SequenceLength(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
  }
  if (length > text.size()) return 1;
  for (std::size_t i = 1; i < length; ++i) {
    if (!IsUtf8Continuation(text[i])) return 1;
  }
  return length;
}

}  // namespace qitong

#endif  // QITONG_WAKE_UTF8_SEQUENCE_H_
