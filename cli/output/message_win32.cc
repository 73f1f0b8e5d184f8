#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include "cli/output/message.h"
#include "cli/output/output_check.h"
#include "wake/utf16.h"

namespace qitong::cli {
namespace {

// True when `which` is a console and took all of `text`; false sends the
// caller to the byte path (a file or a pipe).
bool WriteConsoleText(DWORD which, std::string_view text) {
  const HANDLE handle = ::GetStdHandle(which);
  DWORD mode = 0;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
      ::GetConsoleMode(handle, &mode) == 0) {
    return false;
  }
  if (text.empty()) return true;
  const std::wstring wide = Utf8ToWide(text);
  if (wide.empty()) return false;
  // Older consoles refuse one very long write; pieces, never splitting a
  // surrogate pair.
  constexpr std::size_t kPiece = 8192;
  for (std::size_t at = 0; at < wide.size();) {
    std::size_t count = std::min(kPiece, wide.size() - at);
    if (at + count < wide.size() && wide[at + count - 1] >= 0xD800 &&
        wide[at + count - 1] <= 0xDBFF) {
      --count;
    }
    DWORD written = 0;
    if (::WriteConsoleW(handle, wide.data() + at, static_cast<DWORD>(count),
                        &written, nullptr) == 0) {
      return at > 0;  // what was shown stays; the rest cannot follow
    }
    at += count;
  }
  return true;
}

}  // namespace

void WriteErr(std::string_view text) {
  if (!WriteConsoleText(STD_ERROR_HANDLE, text)) {
    static_cast<void>(std::fwrite(text.data(), 1, text.size(), stderr));
  }
}

void WriteOut(std::string_view text) {
  // What the C library holds (CLI11's help) goes first, in order.
  static_cast<void>(std::fflush(stdout));
  if (!WriteConsoleText(STD_OUTPUT_HANDLE, text) &&
      (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
       std::fflush(stdout) != 0)) {
    NoteOutputError(errno);
  }
}

}  // namespace qitong::cli
