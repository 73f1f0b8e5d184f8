/*
 * Prints prefixed messages on standard error. The current progress line is cleared first so that
 * the message starts at the left edge instead of mixing with it.
 */
#include "cli/output/message.h"

#include "cli/output/progress_line.h"

namespace qitong::cli {

void PrintMessage(const std::string& text) {
  ClearProgressLine();
  WriteErr("qitong-wol: " + text + "\n");
}

void PrintMessages(std::string_view lines) {
  // With <=, a trailing "\n" gives an empty final message, and empty input prints one empty
  // message.
  for (std::size_t start = 0; start <= lines.size();) {
    std::size_t end = lines.find('\n', start);
    if (end == std::string_view::npos) end = lines.size();
    PrintMessage(std::string(lines.substr(start, end - start)));
    start = end + 1;
  }
}

}  // namespace qitong::cli
