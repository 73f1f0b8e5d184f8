// completion: the shells' completion scripts (PowerShell's for
// qitong-wol.exe too), made from the command table itself, so that a new option
// is completed as soon as it is added. Each command's options are read by
// adding them to a recorder instead of the parser.
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands/commands.h"
#include "cli/core/exit_status.h"
#include "cli/core/options.h"
#include "cli/core/parse.h"
#include "cli/output/message.h"
#include "cli/util/translate.h"

namespace qitong::cli {
namespace {

// What a word after an option, or a positional, is completed with.
enum class Value { kNone, kAny, kFile, kInterface, kHost, kEthersName, kShell };

// One option or positional as the completion scripts see it. Record sets it from the names passed
// to Add or Flag, and a later Type may narrow its value.
struct Spec {
  std::string short_name;  // "-f", or empty
  std::string long_name;   // "--file"; a positional's name ("TARGET")
  Value value = Value::kNone;
  bool positional = false;
};

// One command's completion data. `positional` is set by every positional recorded, so the last one
// wins, and it stays kNone for a command without any. Type changes only the last Spec, never this
// field.
struct CommandSpec {
  std::string name;
  std::vector<Spec> options;  // --help last
  Value positional = Value::kNone;
};

// Maps the value name given to Type to a completion. Any other name, such as "PORT" or "MAC",
// gives kAny: a word is expected, but nothing is offered for it.
Value ValueOf(std::string_view type_name) {
  if (type_name == "FILE") return Value::kFile;
  if (type_name == "NAME") return Value::kInterface;
  if (type_name == "ADDRESS" || type_name == "HOST[:PORT]") {
    return Value::kHost;
  }
  return Value::kAny;
}

// Goes by the positional's name alone. An unknown name, such as "TEXT", gives kNone, so no
// completer is emitted for it.
Value PositionalValue(std::string_view name) {
  if (name == "HOST") return Value::kHost;
  if (name == "TARGET") return Value::kEthersName;
  if (name == "SHELL") return Value::kShell;
  return Value::kNone;
}

// An OptionAdder that records into a CommandSpec instead of parsing. The storage arguments are
// never written. OneEach, Excludes and Given return at once, since they do not change which words
// can follow.
class Recorder final : public OptionAdder {
 public:
  explicit Recorder(CommandSpec& command) : command_(command) {}

  // Both Add overloads record kAny, because a value is expected even before Type narrows it.
  OptionAdder& Add(const char* names, std::string&,
                   const std::string&) override {
    return Record(names, Value::kAny);
  }
  OptionAdder& Add(const char* names, std::vector<std::string>&,
                   const std::string&) override {
    return Record(names, Value::kAny);
  }
  // A flag takes no word after it, so it is recorded as kNone.
  OptionAdder& Flag(const char* names, bool&, const std::string&) override {
    return Record(names, Value::kNone);
  }
  OptionAdder& Type(const char* type_name) override {
    // back() requires that an Add or Flag came first, as OptionAdder's rule for Type says.
    command_.options.back().value = ValueOf(type_name);
    return *this;
  }
  OptionAdder& OneEach() override { return *this; }
  OptionAdder& Excludes(const char*) override { return *this; }
  OptionAdder& Given(bool&) override { return *this; }

 private:
  // Splits the names on commas. For "-p,--port", the first pass takes "-p" (end 2) as the short
  // name and the next takes "--port" (end = size 9) as the long name; then start is 10, which is
  // past 9, and the loop stops. A name without a leading dash is a positional: it replaces the
  // value with PositionalValue's and sets the command's positional too.
  OptionAdder& Record(std::string_view names, Value value) {
    Spec spec;
    spec.value = value;
    for (std::size_t start = 0; start <= names.size();) {
      std::size_t end = names.find(',', start);
      if (end == std::string_view::npos) end = names.size();
      const std::string name(names.substr(start, end - start));
      if (name.starts_with("--")) {
        spec.long_name = name;
      } else if (name.starts_with("-")) {
        spec.short_name = name;
      } else {
        spec.long_name = name;
        spec.positional = true;
        spec.value = PositionalValue(name);
        command_.positional = spec.value;
      }
      start = end + 1;
    }
    command_.options.push_back(spec);
    return *this;
  }

  CommandSpec& command_;
};

// Runs each command's add_options against a Recorder, in AllCommands' order, with a scratch
// CommandLine that is never read. `spec` refers into `commands`, so it is used only before the
// next emplace_back can reallocate it. --help is appended last to each command, since no command
// adds it itself.
std::vector<CommandSpec> Commands() {
  std::vector<CommandSpec> commands;
  CommandLine scratch;
  for (const Command* command : AllCommands()) {
    CommandSpec& spec = commands.emplace_back();
    spec.name = std::string(command->name);
    Recorder recorder(spec);
    command->add_options(recorder, scratch);
    spec.options.push_back({"-h", "--help", Value::kNone, false});
  }
  return commands;
}

// The shell names, space separated. They are used as the word list of the kShell completers and
// must match the names in kShellScripts.
constexpr std::string_view kShells = "bash zsh fish powershell";

// Puts `between` only between words: {"a", "b"} gives "a b", and an empty list gives "".
std::string Join(const std::vector<std::string>& words,
                 std::string_view between = " ") {
  std::string text;
  for (const std::string& word : words) {
    if (!text.empty()) text += between;
    text += word;
  }
  return text;
}

// Long names of the non-positional options only, --help included. Positionals are skipped, since
// they are not typed as options.
std::vector<std::string> LongOptions(const CommandSpec& command) {
  std::vector<std::string> names;
  for (const Spec& spec : command.options) {
    if (!spec.positional) names.push_back(spec.long_name);
  }
  return names;
}

// With " | " this builds the case pattern of BashHead, for example "send | scan | ...".
std::string CommandWords(const std::vector<CommandSpec>& commands,
                         std::string_view between = " ") {
  std::vector<std::string> names;
  names.reserve(commands.size());
  for (const CommandSpec& command : commands) names.push_back(command.name);
  return Join(names, between);
}

// What each shell completes a value with.
struct Completer {
  std::string bash;  // a command of the completion function
  std::string zsh;   // an action of _arguments
  std::string fish;  // options of complete
};

// Returns one completer for each shell. kAny gives bash ":" (a no-op), zsh " " (a word is taken
// but nothing is offered) and fish " -x" (an argument is required and no files are offered). kNone
// falls through the switch and gets an empty fish part, so a flag line carries nothing extra.
Completer CompleterOf(Value value) {
  const std::string shells(kShells);
  const std::string fish_hosts = " -x -a '(__fish_print_hostnames)'";
  switch (value) {
    case Value::kFile:
      // Fish's -r requires an argument and -F forces file completion, which overrides the -f set
      // in FishHead.
      return {"_filedir", "_files", " -r -F"};
    case Value::kInterface:
      return {"_available_interfaces", "_net_interfaces",
              " -x -a '(__fish_print_interfaces)'"};
    case Value::kHost:
      return {"_known_hosts_real -- \"${cur}\"", "_hosts", fish_hosts};
    case Value::kEthersName:
      // The host names of the ethers database.
      return {
          "[[ -r /etc/ethers ]] && COMPREPLY=($(compgen -W \"$(awk "
          "'!/^[[:space:]]*#/ && NF >= 2 { print $2 }' /etc/ethers)\" -- "
          "\"${cur}\"))",
          "_hosts", fish_hosts};
    case Value::kShell:
      // Offers the kShells words in every shell, so the completion command completes its own
      // argument.
      return {"COMPREPLY=($(compgen -W '" + shells + "' -- \"${cur}\"))",
              "(" + shells + ")", " -x -a '" + shells + "'"};
    case Value::kAny:
      return {":", " ", " -x"};
    case Value::kNone:
      break;
  }
  return {":", " ", ""};
}

// Each shell's script is a head, a part for each command, and a tail.

std::string BashHead(const std::vector<CommandSpec>& commands) {
  // Finds the first word after the program that is a command name and branches on it. Before any
  // command, it offers the command names plus --help and --version. The function relies on
  // _init_completion from bash-completion.
  return "# bash completion for qitong-wol (qitong-wol completion bash)"
         "   -*- shell-script -*-\n\n"
         "_qitong_wol() {\n"
         "  local cur prev words cword\n"
         "  _init_completion || return\n\n"
         "  local command=\"\" i\n"
         "  for ((i = 1; i < cword; i++)); do\n"
         "    case \"${words[i]}\" in\n"
         "      " +
         CommandWords(commands, " | ") +
         ")\n"
         "        command=\"${words[i]}\"\n"
         "        break\n"
         "        ;;\n"
         "    esac\n"
         "  done\n\n"
         "  case \"${command}\" in\n"
         "    \"\")\n"
         "      COMPREPLY=($(compgen -W '" +
         CommandWords(commands) +
         " --help --version' -- \"${cur}\"))\n"
         "      ;;\n";
}

// Adds one case arm for each command. When the previous word is an option that takes a value, it
// completes that value and returns; for example, after "-p" the kAny completer ":" offers nothing.
// Otherwise a word starting with "-" gets the long names, and any other word gets the positional's
// completer. Short names are matched only in prev.
std::string BashPart(const CommandSpec& command) {
  std::string out = "    " + command.name + ")\n      case \"${prev}\" in\n";
  for (const Spec& spec : command.options) {
    if (spec.positional || spec.value == Value::kNone) continue;
    out += "        " +
           (spec.short_name.empty() ? "" : spec.short_name + " | ") +
           spec.long_name + ")\n          " + CompleterOf(spec.value).bash +
           "\n          return\n          ;;\n";
  }
  return out +
         "      esac\n"
         "      if [[ \"${cur}\" == -* ]]; then\n"
         "        COMPREPLY=($(compgen -W '" +
         Join(LongOptions(command)) +
         "' -- \"${cur}\"))\n"
         "      else\n"
         "        " +
         CompleterOf(command.positional).bash +
         "\n"
         "      fi\n"
         "      ;;\n";
}

// The "&&" registers the completion only when the function definition succeeded.
constexpr std::string_view kBashTail =
    "  esac\n"
    "} &&\n"
    "  complete -F _qitong_wol qitong-wol\n";

std::string ZshHead(const std::vector<CommandSpec>& commands) {
  // At CURRENT 2 it offers the commands. Later it drops the program's word and decrements CURRENT,
  // so the _arguments call of each part sees the command as its first word.
  return "#compdef qitong-wol\n"
         "# zsh completion for qitong-wol (qitong-wol completion zsh)\n\n"
         "_qitong_wol() {\n"
         "  if (( CURRENT == 2 )); then\n"
         "    compadd -- " +
         CommandWords(commands) +
         " --help --version\n"
         "    return\n"
         "  fi\n"
         "  local command=$words[2]\n"
         "  shift words\n"
         "  (( CURRENT-- ))\n"
         "  case $command in\n";
}

// Each short and long name becomes its own spec, such as '-p:value: ' and '--port:value: '. A
// positional becomes '*:NAME:action', which accepts any number of words. The -s switch lets
// single-letter options be stacked.
std::string ZshPart(const CommandSpec& command) {
  std::string out = "    " + command.name + ")\n      _arguments -s";
  for (const Spec& spec : command.options) {
    if (spec.positional) {
      out += " '*:" + spec.long_name + ":" + CompleterOf(spec.value).zsh + "'";
      continue;
    }
    for (const std::string& name : {spec.short_name, spec.long_name}) {
      if (name.empty()) continue;
      out += " '" + name;
      if (spec.value != Value::kNone) {
        out += ":value:" + CompleterOf(spec.value).zsh;
      }
      out += "'";
    }
  }
  return out + "\n      ;;\n";
}

constexpr std::string_view kZshTail =
    "  esac\n"
    "}\n\n"
    "_qitong_wol \"$@\"\n";

// The -f line turns off file completion for every word, so only FILE options offer files. The
// commands and top-level options are offered only before a subcommand is seen.
std::string FishHead(const std::vector<CommandSpec>& commands) {
  return "# fish completion for qitong-wol (qitong-wol completion fish)\n"
         "complete -c qitong-wol -f\n"
         "complete -c qitong-wol -n __fish_use_subcommand -a '" +
         CommandWords(commands) +
         "'\n"
         "complete -c qitong-wol -n __fish_use_subcommand -l help -s h\n"
         "complete -c qitong-wol -n __fish_use_subcommand -l version\n";
}

// Each line applies once this command is seen. Names lose their dashes, so "--port" becomes "-l
// port" and "-1" becomes "-s 1". A positional gets a line without -l only when it has a completer.
std::string FishPart(const CommandSpec& command) {
  const std::string when =
      "complete -c qitong-wol -n '__fish_seen_subcommand_from " + command.name +
      "'";
  std::string out;
  for (const Spec& spec : command.options) {
    if (spec.positional) {
      if (spec.value != Value::kNone) {
        out += when + CompleterOf(spec.value).fish + "\n";
      }
      continue;
    }
    out += when + " -l " + spec.long_name.substr(2);
    if (!spec.short_name.empty()) out += " -s " + spec.short_name.substr(1);
    out += CompleterOf(spec.value).fish + "\n";
  }
  return out;
}

// Fills a hashtable keyed by command name, which the parts add to and the tail closes.
std::string PowerShellHead(const std::vector<CommandSpec>&) {
  return "# PowerShell completion for qitong-wol (qitong-wol completion "
         "powershell)\n"
         "Register-ArgumentCompleter -Native -CommandName qitong-wol, "
         "qitong-wol.exe -ScriptBlock {\n"
         "  param($wordToComplete, $commandAst, $cursorPosition)\n"
         "  $options = @{\n";
}

// Only long names are offered for PowerShell, with no value completion. For example, the listen
// command gives "'listen' = @('--port', ...)".
std::string PowerShellPart(const CommandSpec& command) {
  std::string list;
  for (const std::string& name : LongOptions(command)) {
    list += (list.empty() ? "'" : ", '") + name + "'";
  }
  return "    '" + command.name + "' = @(" + list + ")\n";
}

// The first word that is a key of $options picks that command's list. Without one, the sorted
// command names plus --help and --version are offered. The candidates are then filtered by the
// typed prefix.
constexpr std::string_view kPowerShellTail =
    "  }\n"
    "  $words = @($commandAst.CommandElements | Select-Object -Skip 1 | "
    "ForEach-Object { $_.ToString() })\n"
    "  $command = $words | Where-Object { $options.ContainsKey($_) } | "
    "Select-Object -First 1\n"
    "  if ($command) {\n"
    "    $candidates = $options[$command]\n"
    "  } else {\n"
    "    $candidates = @($options.Keys | Sort-Object) + @('--help', "
    "'--version')\n"
    "  }\n"
    "  $candidates | Where-Object { $_ -like \"$wordToComplete*\" } | "
    "ForEach-Object {\n"
    "    [System.Management.Automation.CompletionResult]::new($_, $_, "
    "'ParameterValue', $_)\n"
    "  }\n"
    "}\n";

struct Shell {
  std::string_view name;
  std::string (*head)(const std::vector<CommandSpec>& commands);
  std::string (*part)(const CommandSpec& command);
  std::string_view tail;
};

// In kShells' order.
constexpr Shell kShellScripts[] = {
    {"bash", BashHead, BashPart, kBashTail},
    {"zsh", ZshHead, ZshPart, kZshTail},
    {"fish", FishHead, FishPart, ""},
    {"powershell", PowerShellHead, PowerShellPart, kPowerShellTail},
};

// The result is the head, one part for each command in table order, then the tail; fish's tail is
// empty.
std::string Script(const Shell& shell,
                   const std::vector<CommandSpec>& commands) {
  std::string out = shell.head(commands);
  for (const CommandSpec& command : commands) out += shell.part(command);
  out += shell.tail;
  return out;
}

// An empty footer means no exit-status text under the help.
CommandHelp CompletionHelp() {
  return {Tr("Print the completion script of SHELL for qitong-wol's commands "
             "and options, as the shell loads it: bash, zsh, fish or "
             "powershell."),
          ""};
}

void AddOptions(OptionAdder& completion, CompletionOptions& options) {
  // The only option is the positional SHELL, so the recorded completion command gets kShell as its
  // positional.
  completion.Add("SHELL", options.shell, Tr("bash, zsh, fish or powershell"));
}

}  // namespace

// Matches the shell name exactly, so case counts. The command table is recorded only once a shell
// matches.
int RunCompletion(const CompletionOptions& options) {
  for (const Shell& shell : kShellScripts) {
    if (shell.name != options.shell) continue;
    WriteOut(Script(shell, Commands()));
    return kExitOk;
  }
  // An empty SHELL is shown as '' so that the message still names something.
  PrintMessage(Format(
      Tr("completion for {0}: give one of bash, zsh, fish "
         "or powershell"),
      options.shell.empty() ? std::string("''") : Quoted(options.shell)));
  return kExitUsage;
}

// Binds CommandLine::completion, so AddOptions and RunCompletion see only CompletionOptions.
extern const Command kCompletionCommand =
    CommandOf<&CommandLine::completion, AddOptions, RunCompletion>(
        "completion", CompletionHelp);

}  // namespace qitong::cli
