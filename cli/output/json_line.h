// --json's output: one object a line. Keys are never translated; text that
// is not UTF-8 (bytes from the network, a file's name) is replaced, not
// thrown over.
#ifndef QITONG_CLI_OUTPUT_JSON_LINE_H_
#define QITONG_CLI_OUTPUT_JSON_LINE_H_

#include <nlohmann/json.hpp>
#include <string>

namespace qitong::cli {

// The object on one line, with its newline.
std::string JsonLine(const nlohmann::json& object);

}  // namespace qitong::cli

#endif  // QITONG_CLI_OUTPUT_JSON_LINE_H_
