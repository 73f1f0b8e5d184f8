// The edit box hands over Unicode; the packet builder wants the bytes the
// text has in the Chinese ANSI code page (936).
#ifndef QITONG_WAKE_ANSI_TEXT_H_
#define QITONG_WAKE_ANSI_TEXT_H_

#include <string>
#include <string_view>

namespace qitong {

// UTF-8 in, code page 936 bytes out. Each character the code page cannot
// hold, and each malformed UTF-8 sequence, becomes one "?".
std::string Utf8ToAnsi(std::string_view utf8);

}  // namespace qitong

#endif  // QITONG_WAKE_ANSI_TEXT_H_
