/*
 * Each ProgressLine makes itself the active one when built, so that ClearProgressLine (called by
 * PrintMessage) can wipe it. Its destructor clears the line and unregisters it only if it is still
 * the active one.
 */
#include "cli/output/progress_line.h"

#include "cli/output/message.h"

namespace qitong::cli {
namespace {

ProgressLine* active = nullptr;

}  // namespace

ProgressLine::ProgressLine() : terminal_(StderrTakesProgress()) {
  active = this;
}

ProgressLine::~ProgressLine() {
  Clear();
  if (active == this) active = nullptr;
}

void ProgressLine::Show(const std::string& text) {
  if (!terminal_ || text == drawn_) return;
  // "\r" returns to the start of the line, and "\033[K" erases whatever was left of the longer old
  // text.
  WriteErr("\rqitong-wol: " + text + "\033[K");
  drawn_ = text;
}

void ProgressLine::Clear() {
  if (drawn_.empty()) return;
  WriteErr("\r\033[K");
  drawn_.clear();
}

void ClearProgressLine() {
  if (active != nullptr) active->Clear();
}

}  // namespace qitong::cli
