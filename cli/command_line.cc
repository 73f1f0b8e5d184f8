/*
 * Turns qitong-wol's argv into the command to run, using CLI11 built from the Command table.
 * ParseCommandLine first rejects an unknown first word itself. It then registers every command but
 * builds options only for the one named, through CliOptions, which adapts the OptionAdder calls to
 * CLI11. A parse that ends the program (help, version or a usage error) yields an exit status.
 * Otherwise line.run is set and nullopt is returned. Headings and usage errors go through the
 * translation catalogue before output.
 */
#include "cli/command_line.h"

#include <CLI/CLI.hpp>
#include <cstddef>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/commands/commands.h"
#include "cli/core/exit_status.h"
#include "cli/core/parse.h"
#include "cli/core/platform.h"
#include "cli/output/language.h"
#include "cli/output/message.h"
#include "cli/util/translate.h"

#ifndef QITONG_VERSION
#define QITONG_VERSION "0"
#endif

namespace qitong::cli {

// Every command (commands/<name>.cc), in the help's order.
constexpr const Command* kCommands[] = {
    &kSendCommand,   &kScanCommand,   &kStatusCommand,     &kExplainCommand,
    &kListenCommand, &kDoctorCommand, &kCompletionCommand,
};

// completion last: the Windows build has none (commands/completion_win32.cc).
std::span<const Command* const> AllCommands() {
  // Relies on completion being the last entry: 7 commands on POSIX, the first 6 elsewhere.
  return std::span(kCommands).first(std::size(kCommands) -
                                    (platform::kPosix ? 0 : 1));
}

namespace {

// The commands' options, given to CLI11.
class CliOptions final : public OptionAdder {
 public:
  // Type, OneEach, Excludes and Given all act on last_, the option most recently made by Add or
  // Flag, so they must follow one of those calls.
  explicit CliOptions(CLI::App& command) : command_(command) {}
  // The Given flags are filled by a callback that CLI11 runs after this command parses. It is
  // installed here, so the adder must be destroyed before app.parse.
  ~CliOptions() {
    if (given_.empty()) return;
    command_.callback([given = std::move(given_)] {
      for (const auto& [option, into] : given) *into = option->count() > 0;
    });
  }
  OptionAdder& Add(const char* names, std::string& into,
                   const std::string& help) override {
    return Then(command_.add_option(names, into, help));
  }
  OptionAdder& Add(const char* names, std::vector<std::string>& into,
                   const std::string& help) override {
    return Then(command_.add_option(names, into, help));
  }
  OptionAdder& Flag(const char* names, bool& into,
                    const std::string& help) override {
    return Then(command_.add_flag(names, into, help));
  }
  OptionAdder& Type(const char* name) override {
    return Then(last_->type_name(name));
  }
  OptionAdder& OneEach() override {
    return Then(last_->allow_extra_args(false));
  }
  OptionAdder& Excludes(const char* name) override {
    // The named option must already have been added to this command.
    return Then(last_->excludes(command_.get_option(name)));
  }
  OptionAdder& Given(bool& into) override {
    given_.emplace_back(last_, &into);
    return *this;
  }

 private:
  OptionAdder& Then(CLI::Option* option) {
    last_ = option;
    return *this;
  }
  CLI::App& command_;
  CLI::Option* last_ = nullptr;
  std::vector<std::pair<const CLI::Option*, bool*>> given_;
};

// Searches AllCommands, so on a build without completion the name "completion" is unknown.
const Command* FindCommand(std::string_view name) {
  for (const Command* command : AllCommands()) {
    if (command->name == name) return command;
  }
  return nullptr;
}

const char* HelpFlagText() { return Tr("Print this help message and exit"); }

// CLI11's own words in the help: its headings through the catalogue, and
// the help flag in the same (translated) group as every other option.
void TranslateHelp(CLI::App& app) {
  const std::shared_ptr<CLI::FormatterBase> formatter = app.get_formatter();
  // TrNoop keeps the English key that CLI11 looks the label up by, while marking it for the
  // catalogue.
  for (const char* label :
       {TrNoop("Usage"), TrNoop("OPTIONS"), TrNoop("SUBCOMMAND"),
        TrNoop("SUBCOMMANDS"), TrNoop("Positionals"), TrNoop("REQUIRED"),
        TrNoop("Excludes"), TrNoop("Needs")}) {
    formatter->label(label, Tr(label));
  }
  app.option_defaults()->group(Tr("Options"));
  app.set_help_flag("-h,--help", HelpFlagText());
}

// The usage errors CLI11 reports, in our words where one can be reached:
// its own texts are English only.
std::string UsageError(const CLI::ParseError& error) {
  // Matches CLI11's English texts. For example, "--a excludes --b" becomes "--a and --b cannot be
  // given together". Any text that matches no pattern is returned as it is.
  std::string what = error.what();
  const std::size_t colon = what.find(": ");
  if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr &&
      what == "A subcommand is required") {
    return Format(Tr("a command is required: {0}"), CommandNames());
  }
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr &&
      colon != std::string::npos) {
    return Format(Tr("not expected here: {0}"), what.substr(colon + 2));
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr &&
      colon != std::string::npos && what.ends_with(" missing")) {
    return Format(Tr("{0} needs a value"), what.substr(0, colon));
  }
  if (dynamic_cast<const CLI::ExcludesError*>(&error) != nullptr) {
    constexpr std::string_view kExcludes = " excludes ";
    const std::size_t at = what.find(kExcludes);
    if (at != std::string::npos) {
      return Format(Tr("{0} and {1} cannot be given together"),
                    what.substr(0, at), what.substr(at + kExcludes.size()));
    }
  }
  return what;
}

}  // namespace

std::optional<int> ParseCommandLine(int argc, char** argv, CommandLine& line) {
  const std::string_view first = argc > 1 ? argv[1] : "";
  const Command* named = FindCommand(first);
  // A first word that is neither an option nor a command is reported here with the list of
  // commands; with no arguments at all, CLI11's required-subcommand error is reached instead.
  if (argc > 1 && named == nullptr && (first.empty() || first[0] != '-')) {
    PrintMessage(Format(Tr("unknown command {0}: use {1} (see qitong-wol "
                           "--help)"),
                        Quoted(first), CommandNames()));
    return kExitUsage;
  }

  CLI::App app{ProgramAbout(), "qitong-wol"};
  TranslateHelp(app);
  app.set_version_flag("--version", "qitong-wol " QITONG_VERSION,
                       Tr("Display program version information and exit"));
  // Exactly one command is taken, so the loop after parsing finds at most one that is parsed.
  app.require_subcommand(1);
  // Options given after the command that it does not know are not passed up to the top level.
  app.fallthrough(false);
  const std::span<const Command* const> commands = AllCommands();
  // Indexed like commands; it is sized for all entries, of which the Windows build fills one
  // fewer.
  CLI::App* subcommands[std::size(kCommands)] = {};
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const Command& command = *commands[i];
    const CommandHelp text = command.help();
    subcommands[i] = app.add_subcommand(std::string(command.name), text.about);
    subcommands[i]->group(Tr("Subcommands"));
    subcommands[i]->set_help_flag("-h,--help", HelpFlagText());
    if (!text.footer.empty()) subcommands[i]->footer(text.footer);
    // Only the named command's options are built: the others cannot be
    // given, and the top-level help lists commands, not their options.
    if (named == nullptr || named == &command) {
      CliOptions options(*subcommands[i]);
      command.add_options(options, line);
    }
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == 0) {  // help, version
      // Through WriteOut, which notes a failed write with its reason.
      std::ostringstream out;
      // A zero exit code means help or version; the text goes to out rather than straight to the
      // terminal.
      const int status = app.exit(error, out, out);
      WriteOut(out.str());
      return status;
    }
    PrintMessage(Format(Tr("{0} (see qitong-wol --help)"), UsageError(error)));
    return kExitUsage;
  }
  bool json = false;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    if (!subcommands[i]->parsed()) continue;
    line.run = commands[i]->run;
    // By the option itself, so that no command with --json is left out.
    const CLI::Option* flag = subcommands[i]->get_option_no_throw("--json");
    json = flag != nullptr && flag->count() > 0;
  }
  // Applied only after parsing, so help and usage errors above still followed the locale.
  if (json) UseEnglish();
  return std::nullopt;
}

}  // namespace qitong::cli
