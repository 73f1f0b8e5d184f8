// The one line on standard error that says how a wait goes, as a terminal
// shows it: drawn again only when its text changes, cleared before any
// message (PrintMessage clears it) and when it ends. Where standard error
// is no terminal (a log, a pipe) it writes nothing at all. One at a time.
// Which terminals take it: progress_line_posix.cc, progress_line_win32.cc
// (which switches a console's escape sequences on).
#ifndef QITONG_CLI_OUTPUT_PROGRESS_LINE_H_
#define QITONG_CLI_OUTPUT_PROGRESS_LINE_H_

#include <string>

#include "wake/non_copyable.h"

namespace qitong::cli {

class ProgressLine : private NonCopyable {
 public:
  ProgressLine();
  ~ProgressLine();

  // Whether anything is drawn: standard error is a terminal that takes
  // the line's escape sequences.
  bool shown() const { return terminal_; }
  // "qitong-wol: TEXT", in place of what was there.
  void Show(const std::string& text);
  // The line gone; the next Show draws it again.
  void Clear();

 private:
  bool terminal_ = false;
  std::string drawn_;  // empty: nothing on the line
};

// The line shown now, if any, cleared (for the message printer).
void ClearProgressLine();

// Standard error is a terminal that takes "\r" and "\033[K"; on Windows
// this switches a console's escape sequences on.
bool StderrTakesProgress();

}  // namespace qitong::cli

#endif  // QITONG_CLI_OUTPUT_PROGRESS_LINE_H_
