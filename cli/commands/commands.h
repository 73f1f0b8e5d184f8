// The commands of qitong-wol, one file each (commands/<name>.cc): its help,
// its options and its run function, exported as one entry of the table
// that command_line.cc reads. Each run reads its options as typed, does its
// work and returns the exit status (cli/core/exit_status.h).
#ifndef QITONG_CLI_COMMANDS_COMMANDS_H_
#define QITONG_CLI_COMMANDS_COMMANDS_H_

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/core/options.h"

namespace qitong::cli {

// Every command's options as typed, and the command named.
struct CommandLine {
  SendOptions send;
  StatusOptions status;
  ScanOptions scan;
  ExplainOptions explain;
  ListenOptions listen;
  DoctorOptions doctor;
  CompletionOptions completion;
  // The command named, with the options above.
  int (*run)(const CommandLine& line) = nullptr;
};

// How a command adds its options, in the help's order: CLI11 behind it
// (command_line.cc), so that the commands need none of it. Type, OneEach,
// Excludes and Given apply to the option added last.
class OptionAdder {
 public:
  // An option with a value ("-p,--port"), or a positional ("TARGET").
  virtual OptionAdder& Add(const char* names, std::string& into,
                           const std::string& help) = 0;
  // Repeatable, or a positional that takes every word left.
  virtual OptionAdder& Add(const char* names, std::vector<std::string>& into,
                           const std::string& help) = 0;
  virtual OptionAdder& Flag(const char* names, bool& into,
                            const std::string& help) = 0;
  // The value's name in the help ("PORT").
  virtual OptionAdder& Type(const char* type_name) = 0;
  // One value each time it is given: in "-f lab.txt pc1", pc1 is not a
  // second file.
  virtual OptionAdder& OneEach() = 0;
  // Never given together with `name`, an option added before.
  virtual OptionAdder& Excludes(const char* name) = 0;
  // Set after parsing: whether it was given at all.
  virtual OptionAdder& Given(bool& into) = 0;

 protected:
  ~OptionAdder() = default;
};

// A command's help around its options, translated.
struct CommandHelp {
  std::string about;   // what it does
  std::string footer;  // what its exit statuses mean; empty for none
};

// One command: its name, its help, its options and how it runs.
struct Command {
  std::string_view name;
  CommandHelp (*help)();
  // Adds the command's options to `command`, stored in `line`.
  void (*add_options)(OptionAdder& command, CommandLine& line);
  int (*run)(const CommandLine& line);
};

// The table entry of a command whose options are `line.*kOptions`: both
// `kAdd` and `kRun` take those options alone.
template <auto kOptions, auto kAdd, auto kRun>
constexpr Command CommandOf(std::string_view name, CommandHelp (*help)()) {
  return {name, help,
          [](OptionAdder& command, CommandLine& line) {
            kAdd(command, line.*kOptions);
          },
          [](const CommandLine& line) { return kRun(line.*kOptions); }};
}

extern const Command kSendCommand;
extern const Command kScanCommand;
extern const Command kStatusCommand;
extern const Command kExplainCommand;
extern const Command kListenCommand;
extern const Command kDoctorCommand;
extern const Command kCompletionCommand;

// Every command, in the help's order (command_line.cc).
std::span<const Command* const> AllCommands();

// The program's help above its commands (program_help.cc).
std::string ProgramAbout();
// The commands named in a message, in the order people reach for them.
std::string CommandNames();

// Reads and checks every input first, then sends, then optionally waits
// for the machine to answer.
int RunSend(const SendOptions& options);

// Probes each host (ICMP echo, or TCP with --port) and says whether it
// answered, and how fast: kExitOk when every one is up, kExitFailed when
// any is down, kExitUsage for bad input or when ICMP is not allowed.
int RunStatus(const StatusOptions& options);

// Asks every address of the directly connected subnets (or the ranges
// given) for its MAC, and prints those that answered as lines `send -f`
// reads: kExitOk when any answered, kExitFailed when none did or the
// system failed, kExitUsage for bad input.
int RunScan(const ScanOptions& options);

// Shows, step by step, what the window sends for a text.
int RunExplain(const ExplainOptions& options);

// Prints every wake packet that reaches this machine by UDP or as a raw
// frame, and what is wrong with a malformed one. kExitFailed when nothing
// could be listened on or --timeout passed with nothing matching.
int RunListen(const ListenOptions& options);

// What on this machine stands between a send and a wake: kExitOk when
// nothing is wrong, kExitFailed when something is, kExitUsage for an
// unknown --interface.
int RunDoctor(const DoctorOptions& options);

// Prints a completion script for the shell named, made from the commands
// and their options: kExitUsage for a shell it does not know.
int RunCompletion(const CompletionOptions& options);

}  // namespace qitong::cli

#endif  // QITONG_CLI_COMMANDS_COMMANDS_H_
