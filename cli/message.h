// How qitong-wol speaks to its user: one line on standard error, prefixed.
#ifndef QITONG_CLI_MESSAGE_H_
#define QITONG_CLI_MESSAGE_H_

#include <string>

namespace qitong::cli {

// "qitong-wol: TEXT" and a newline on standard error.
void PrintMessage(const std::string& text);

}  // namespace qitong::cli

#endif  // QITONG_CLI_MESSAGE_H_
