/*
 * Each message goes to standard error as one prefixed line, written in a single fwrite whose
 * result is ignored.
 */
#include "cli/message.h"

#include <cstdio>

namespace qitong::cli {

void PrintMessage(const std::string& text) {
  const std::string line = "qitong-wol: " + text + "\n";
  static_cast<void>(std::fwrite(line.data(), 1, line.size(), stderr));
}

}  // namespace qitong::cli
