/*
 * The options that several commands share, each added under one fixed pair of names and a fixed
 * value name. Every function hands back the same OptionAdder that the option went into, so a
 * caller can chain more settings onto it or add the next option. Only AddRate builds its own help
 * text; the others take theirs from the caller.
 */
#include "cli/commands/shared_options.h"

#include <string>
#include <vector>

#include "cli/commands/commands.h"
#include "cli/util/translate.h"

namespace qitong::cli {

OptionAdder& AddInterface(OptionAdder& command, std::string& into,
                          const std::string& help) {
  return command.Add("-i,--interface", into, help).Type("NAME");
}

OptionAdder& AddFiles(OptionAdder& command, std::vector<std::string>& into,
                      const std::string& help) {
  // OneEach limits each -f to a single FILE, so the -f must be repeated for more files.
  return command.Add("-f,--file", into, help).Type("FILE").OneEach();
}

OptionAdder& AddTimeout(OptionAdder& command, std::string& into,
                        const std::string& help) {
  return command.Add("--timeout", into, help).Type("S");
}

OptionAdder& AddRate(OptionAdder& command, std::string& into, int max,
                     int default_rate) {
  // The range always starts at 1; `max` and `default_rate` fill the rest, so the help cannot
  // disagree with the bounds it is given.
  return command
      .Add("--rate", into,
           Format(Tr("at most N requests a second, {0} to {1} (default {2})"),
                  1, max, default_rate))
      .Type("N");
}

OptionAdder& AddJson(OptionAdder& command, bool& into,
                     const std::string& help) {
  return command.Flag("-j,--json", into, help);
}

OptionAdder& AddVerbose(OptionAdder& command, bool& into,
                        const std::string& help) {
  return command.Flag("-v,--verbose", into, help);
}

}  // namespace qitong::cli
