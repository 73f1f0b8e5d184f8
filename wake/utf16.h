// UTF-8, the program's own strings, to and from UTF-16, the strings of the
// Windows wide-character calls.
#ifndef QITONG_WAKE_UTF16_H_
#define QITONG_WAKE_UTF16_H_

#ifdef _WIN32

#include <string>
#include <string_view>

namespace qitong {

// Both take the whole view, embedded NULs included. Malformed UTF-8, and a
// lone surrogate in UTF-16, become U+FFFD as the system's converter makes
// it when called without flags; a text it refuses gives the empty string.
std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);

}  // namespace qitong

#endif  // _WIN32

#endif  // QITONG_WAKE_UTF16_H_
