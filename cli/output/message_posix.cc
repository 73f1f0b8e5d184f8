/*
 * Writes bytes as they are. Standard error's result is ignored, while a short write or failed
 * flush of standard output is noted for CheckOutputAtExit.
 */
#include <cerrno>
#include <cstdio>

#include "cli/output/message.h"
#include "cli/output/output_check.h"

namespace qitong::cli {

void WriteErr(std::string_view text) {
  static_cast<void>(std::fwrite(text.data(), 1, text.size(), stderr));
}

void WriteOut(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
      std::fflush(stdout) != 0) {
    NoteOutputError(errno);
  }
}

}  // namespace qitong::cli
