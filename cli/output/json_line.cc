/*
 * Serialises the object compactly on one line, replaces invalid UTF-8 rather than throwing, and
 * appends the newline.
 */
#include "cli/output/json_line.h"

namespace qitong::cli {

std::string JsonLine(const nlohmann::json& object) {
  return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
         "\n";
}

}  // namespace qitong::cli
