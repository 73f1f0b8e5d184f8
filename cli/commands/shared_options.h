// The options more than one command has, each spelled once: its names and
// its value's name (which the completion reads) the same in every command.
#ifndef QITONG_CLI_COMMANDS_SHARED_OPTIONS_H_
#define QITONG_CLI_COMMANDS_SHARED_OPTIONS_H_

#include <string>
#include <vector>

#include "cli/commands/commands.h"

namespace qitong::cli {

// -i,--interface NAME.
OptionAdder& AddInterface(OptionAdder& command, std::string& into,
                          const std::string& help);
// -f,--file FILE, repeatable, one FILE each time: the words after it are
// targets, not more files.
OptionAdder& AddFiles(OptionAdder& command, std::vector<std::string>& into,
                      const std::string& help);
// --timeout S.
OptionAdder& AddTimeout(OptionAdder& command, std::string& into,
                        const std::string& help);
// --rate N, from 1 to `max`, with its help.
OptionAdder& AddRate(OptionAdder& command, std::string& into, int max,
                     int default_rate);
// -j,--json: the program reads it too, to print --json in English.
OptionAdder& AddJson(OptionAdder& command, bool& into, const std::string& help);
// -v,--verbose.
OptionAdder& AddVerbose(OptionAdder& command, bool& into,
                        const std::string& help);

}  // namespace qitong::cli

#endif  // QITONG_CLI_COMMANDS_SHARED_OPTIONS_H_
