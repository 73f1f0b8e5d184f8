// The edit box hands over Unicode; the packet builder wants the bytes the
// text has in the Chinese ANSI code page (936).
#ifndef QITONG_WAKE_ANSI_TEXT_H_
#define QITONG_WAKE_ANSI_TEXT_H_

#include <string>
#include <string_view>

#include "wake/non_copyable.h"

namespace qitong {

// UTF-8 in, code page 936 bytes out. Each character the code page cannot
// hold, and each malformed UTF-8 sequence, becomes one "?". Where the C
// library has no such converter, every byte becomes "?".
//
// Opened once, so that converting allocates nothing beyond the result: a
// later lack of memory then surfaces as the result's std::bad_alloc, never
// as a silently different text.
class AnsiConverter : private NonCopyable {
 public:
  AnsiConverter();
  ~AnsiConverter();

  // True when the converter could not be opened for lack of memory.
  bool out_of_memory() const { return out_of_memory_; }

  std::string Convert(std::string_view utf8) const;

 private:
  void* handle_;  // iconv_t
  bool out_of_memory_ = false;
};

// One conversion with a converter of its own.
std::string Utf8ToAnsi(std::string_view utf8);

}  // namespace qitong

#endif  // QITONG_WAKE_ANSI_TEXT_H_
