// Prints the window's texts and item places (wake/window_layout.h) as
// shell assignments, for the end-to-end scripts to read with eval:
//   eval "$(window_layout)"
#include "wake/window_layout.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace qitong {
namespace {

// Prints one NAME=VALUE line, and eval turns NAME into a shell variable.
void PrintNumber(const char* name, int value) {
  std::printf("%s=%d\n", name, value);
}

// Single-quoted: nothing in the text is expanded.
void PrintText(const char* name, std::string_view text) {
  // A single-quoted shell word cannot contain a quote, so each ' becomes '\'' (close, escaped
  // quote, reopen). For example, it's prints as 'it'\''s'.
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += '\'';
  std::printf("%s=%s\n", name, quoted.c_str());
}

// Prints five variables named from the item, e.g. label_left, label_top, label_width, label_height
// and label_id.
void PrintPlace(const std::string& item, const ItemPlace& place, int id) {
  PrintNumber((item + "_left").c_str(), place.left);
  PrintNumber((item + "_top").c_str(), place.top);
  PrintNumber((item + "_width").c_str(), place.width);
  PrintNumber((item + "_height").c_str(), place.height);
  PrintNumber((item + "_id").c_str(), id);
}

void PrintLayout() {
  PrintNumber("window_width", kWindowWidth);
  PrintNumber("window_height", kWindowHeight);
  PrintText("window_title", kWindowTitle);
  PrintPlace("label", kLabelPlace, kLabelId);
  PrintPlace("edit", kEditPlace, kEditId);
  PrintPlace("button", kButtonPlace, kButtonId);
  PrintText("label_text", kLabelText);
  PrintText("default_mac_text", kDefaultMacText);
  PrintText("button_text", kButtonText);
  PrintText("report_caption", kReportCaption);
  PrintText("report_sent", kReportSent);
  PrintText("report_failed", kReportFailed);
  PrintText("out_of_memory_text", kOutOfMemoryText);
}

}  // namespace
}  // namespace qitong

int main() {
  qitong::PrintLayout();
  // A failed flush, for example to a closed pipe, yields status 1, so a script can tell the output
  // may be incomplete.
  return std::fflush(stdout) == 0 ? 0 : 1;
}
