// qitong-wol's command line read with CLI11 and nothing more: no target
// read, nothing sent. Shows how much of a one-packet send is the parser.
#include <optional>

#include "cli/command_line.h"

int main(int argc, char** argv) {
  qitong::cli::CommandLine line;
  if (const std::optional<int> status =
          qitong::cli::ParseCommandLine(argc, argv, line)) {
    return *status;
  }
  return 0;
}
