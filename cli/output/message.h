// How qitong-wol speaks to its user: one line on standard error, prefixed,
// and its reports on standard output, both UTF-8. A Windows console is
// written in UTF-16, which it shows whatever its code page (936 on the
// Chinese systems, where UTF-8 bytes would be garbled); files, pipes and
// POSIX terminals get the bytes as they are. One implementation per
// platform: message_posix.cc, message_win32.cc.
#ifndef QITONG_CLI_OUTPUT_MESSAGE_H_
#define QITONG_CLI_OUTPUT_MESSAGE_H_

#include <string>
#include <string_view>

namespace qitong::cli {

// "qitong-wol: TEXT" and a newline on standard error.
void PrintMessage(const std::string& text);

// PrintMessage for each line of `lines` (joined by "\n").
void PrintMessages(std::string_view lines);

// TEXT on standard output, flushed, so that a script reading a pipe sees
// each report as it is made; on standard error as it is (a progress line).
void WriteOut(std::string_view text);
void WriteErr(std::string_view text);

}  // namespace qitong::cli

#endif  // QITONG_CLI_OUTPUT_MESSAGE_H_
