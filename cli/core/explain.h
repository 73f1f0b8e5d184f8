// `explain`: what the window sends for a text, step by step, computed with
// the window's own builder, plus the strict form the user probably meant.
#ifndef QITONG_CLI_CORE_EXPLAIN_H_
#define QITONG_CLI_CORE_EXPLAIN_H_

#include <optional>
#include <string>
#include <string_view>

#include "cli/core/parse.h"

namespace qitong::cli {

// Six pairs of hex digits joined by "-": the form the window is made for.
bool IsWindowForm(std::string_view ansi_text);

// The MAC the text most likely means: a strict form, or twelve hex digits
// once blanks and ":", "-", "." are dropped. Nothing when neither fits.
std::optional<MacAddress> ProbableMac(std::string_view text);

// The report for the code page 936 bytes the window would see.
std::string Explain(std::string_view ansi_text);

}  // namespace qitong::cli

#endif  // QITONG_CLI_CORE_EXPLAIN_H_
