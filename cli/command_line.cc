#include "cli/command_line.h"

#include <CLI/CLI.hpp>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "cli/commands/commands.h"
#include "cli/core/exit_status.h"
#include "cli/core/ipv4.h"
#include "cli/core/parse.h"
#include "cli/core/platform.h"
#include "cli/output/language.h"
#include "cli/output/message.h"
#include "cli/util/translate.h"
#include "net/window_port.h"

#ifndef QITONG_VERSION
#define QITONG_VERSION "0"
#endif

namespace qitong::cli {
namespace {

// The help says what this platform's build does: Windows has no ethers
// database and no packet sockets, ties a send to an adapter its own way,
// and passes arguments as UTF-16.
constexpr bool kPosix = platform::kPosix;
// Each text whole, the POSIX and the Windows one, so that a translation
// is never made of pieces.
const char* SendInterfaceHelp() {
  return kPosix ? Tr("send through this interface only (SO_BINDTODEVICE)")
                : Tr("send through this adapter only, by friendly name or "
                     "index (its address and IP_UNICAST_IF)");
}
const char* ListenInterfaceHelp() {
  return kPosix ? Tr("listen on this interface only")
                : Tr("show only what arrives by this adapter, by friendly "
                     "name or index");
}
const char* DoctorInterfaceHelp() {
  return kPosix ? Tr("the interface send --interface would use")
                : Tr("the adapter send --interface would use");
}
const char* NoPacketDriver() {
  return Tr("not on Windows: frames need a packet driver");
}

std::string SendAbout() {
  return kPosix ? Tr("Send a Magic Packet to each TARGET: a MAC address "
                     "(00:11:22:33:44:55, 00-11-22-33-44-55, 0011.2233.4455, "
                     "001122334455) or a host name from /etc/ethers. Every "
                     "input is checked before anything is sent.")
                : Tr("Send a Magic Packet to each TARGET: a MAC address "
                     "(00:11:22:33:44:55, 00-11-22-33-44-55, 0011.2233.4455, "
                     "001122334455). Every input is checked before anything "
                     "is sent.");
}

void AddSendOptions(CLI::App& send, CommandLine& line) {
  SendOptions& options = line.send;
  send.add_option(
      "TARGET", options.targets,
      kPosix ? Tr("MAC address or /etc/ethers host name") : Tr("MAC address"));
  send.add_option("-f,--file", options.files,
                  kPosix ? Tr("read targets from FILE ('-': standard input), "
                              "one a line: MAC [NAME] [ADDRESS[:PORT]] or "
                              "HOST [ADDRESS[:PORT]]; '#' comments")
                         : Tr("read targets from FILE ('-': standard input), "
                              "one a line: MAC [NAME] [ADDRESS[:PORT]]; '#' "
                              "comments"))
      ->type_name("FILE")
      // One FILE each: in "-f lab.txt pc1", pc1 is a target.
      ->allow_extra_args(false);
  send.add_option("-t,--to", options.to,
                  Format(Tr("IPv4 address or host name to send to (default "
                            "{0}, or the --interface's broadcast address)"),
                         FormatIpv4(kLimitedBroadcast)))
      ->type_name("ADDRESS");
  send.add_option("-p,--port", options.port,
                  Format(Tr("UDP port, {0} to {1} (default {2})"), 1, 65535,
                         kDefaultPort))
      ->type_name("PORT");
  send.add_option("-i,--interface", options.interface_name, SendInterfaceHelp())
      ->type_name("NAME");
  send.add_option(
          "-c,--count", options.count,
          Format(Tr("send each packet N times, {0} to {1} (default {2})"), 1,
                 kMaxCount, 1))
      ->type_name("N");
  send.add_option("--interval", options.interval_ms,
                  Format(Tr("pause between repeats in ms, {0} to {1} "
                            "(default {2})"),
                         0, kMaxIntervalMs, kDefaultIntervalMs))
      ->type_name("MS");
  send.add_option("--password", options.password,
                  Tr("SecureOn password: 4 bytes dotted decimal (1.2.3.4) "
                     "or 6 bytes hex (00:11:22:33:44:55)"))
      ->type_name("PW");
  send.add_flag("--raw", options.raw,
                kPosix ? Tr("send an Ethernet frame of EtherType 0x0842 on "
                            "--interface through a packet socket (needs "
                            "CAP_NET_RAW)")
                       : NoPacketDriver());
  send.add_flag("-6,--ipv6", options.ipv6,
                Tr("send to the all-nodes group ff02::1 on --interface"));
  send.add_flag("-n,--dry-run", options.dry_run,
                Tr("print what would be sent (destination, hex dump); send "
                   "nothing"));
  send.add_flag("-v,--verbose", options.verbose,
                Tr("print each datagram as it is sent"));
  send.add_flag("-j,--json", options.json,
                Tr("one JSON object a datagram sent (with --dry-run: that "
                   "would be sent)"));
  send.add_option("-w,--wait", options.wait,
                  Format(Tr("after sending, wait until HOST accepts a TCP "
                            "connection on PORT (default {0})"),
                         kDefaultWaitPort))
      ->type_name("HOST[:PORT]");
  send.add_option("--timeout", options.timeout_s,
                  Format(Tr("how long --wait waits, {0} to {1} s (default "
                            "{2})"),
                         1, kMaxTimeoutS, kDefaultTimeoutS))
      ->type_name("S");
}

std::string StatusAbout() {
  return platform::kIcmpEcho
             ? Tr("Say whether each HOST is up, and how fast it answers: an "
                  "ICMP echo request, or with --port a TCP connection "
                  "(accepted or refused, the host answered). Every host at "
                  "once, at a pace that never floods a network.")
             : Tr("Say whether each HOST is up, and how fast it answers: "
                  "with --port, a TCP connection (accepted or refused, the "
                  "host answered). Every host at once, at a pace that never "
                  "floods a network.");
}

void AddStatusOptions(CLI::App& status, CommandLine& line) {
  StatusOptions& options = line.status;
  status.add_option("HOST", options.hosts, Tr("host name or IPv4 address"));
  status
      .add_option("-f,--file", options.files,
                  kPosix ? Tr("probe each line's host of FILE ('-': standard "
                              "input), read as send -f reads it: the NAME of "
                              "MAC NAME [ADDRESS[:PORT]], or HOST "
                              "[ADDRESS[:PORT]]")
                         : Tr("probe each line's host of FILE ('-': standard "
                              "input), read as send -f reads it: the NAME of "
                              "MAC NAME [ADDRESS[:PORT]]"))
      ->type_name("FILE")
      // One FILE each: the words after it are hosts.
      ->allow_extra_args(false);
  status
      .add_option("-p,--port", options.port,
                  platform::kIcmpEcho
                      ? Tr("probe this TCP port instead of ICMP echo: a "
                           "connection accepted or refused is up")
                      : Tr("probe this TCP port: a connection accepted or "
                           "refused is up"))
      ->type_name("PORT");
  status
      .add_option("--parallel", options.parallel,
                  Format(Tr("at most N probes waiting for an answer at once, "
                            "{0} to {1} (default {2})"),
                         1, kMaxStatusParallel, kDefaultStatusParallel))
      ->type_name("N");
  status
      .add_option("--rate", options.rate,
                  Format(Tr("at most N requests a second, {0} to {1} "
                            "(default {2})"),
                         1, kMaxStatusRate, kDefaultStatusRate))
      ->type_name("N");
  status.add_flag("-w,--wait", options.wait,
                  Tr("wait until every host is up, or --timeout passes"));
  status
      .add_option(
          "--timeout", options.timeout_s,
          Format(Tr("the deadline of the whole run, {0} to {1} s (default: "
                    "each host's {2} tries {3} s apart; with --wait {4})"),
                 1, kMaxTimeoutS, kStatusTries, kStatusTryMs / 1000,
                 kDefaultTimeoutS))
      ->type_name("S");
  status.add_flag("-j,--json", options.json, Tr("one JSON object a host"));
}

std::string ScanAbout() {
  return kPosix ? Tr("Ask every address of each directly connected IPv4 "
                     "subnet (or of the RANGEs given) for its MAC address, by "
                     "ARP on a packet socket where allowed, else through the "
                     "kernel's neighbour table, and print those that answer "
                     "as lines send -f reads: MAC HOST BROADCAST.")
                : Tr("Ask every address of each directly connected IPv4 "
                     "subnet (or of the RANGEs given) for its MAC address, by "
                     "the IP Helper's SendARP, and print those that answer "
                     "as lines send -f reads: MAC HOST BROADCAST.");
}

void AddScanOptions(CLI::App& scan, CommandLine& line) {
  ScanOptions& options = line.scan;
  scan.add_option("RANGE", options.ranges,
                  Tr("an IPv4 subnet (192.0.2.0/24) or address on a directly "
                     "connected subnet"));
  scan.add_option("-i,--interface", options.interface_name,
                  kPosix ? Tr("scan this interface's subnets only")
                         : Tr("scan this adapter's subnets only, by friendly "
                              "name or index"))
      ->type_name("NAME");
  scan.add_option("--rate", options.rate,
                  Format(Tr("at most N requests a second, {0} to {1} "
                            "(default {2})"),
                         1, kMaxScanRate, kDefaultScanRate))
      ->type_name("N");
  scan.add_option("--retries", options.retries,
                  Format(Tr("ask a silent address N more times, {0} to {1} "
                            "(default {2})"),
                         0, kMaxScanRetries, kDefaultScanRetries))
      ->type_name("N");
  scan.add_option("--reply-timeout", options.reply_ms,
                  Format(Tr("wait MS for each reply, {0} to {1} (default {2})"),
                         1, kMaxScanTryMs, kDefaultScanTryMs))
      ->type_name("MS");
  scan.add_flag("--large", options.large,
                Format(Tr("allow a RANGE (or subnet) wider than a /{0}, up to "
                          "a /{1}"),
                       kWidestPrefixWithoutLarge, kWidestScanPrefix));
  scan.add_flag("-j,--json", options.json, Tr("one JSON object a host"));
  scan.add_flag("-v,--verbose", options.verbose,
                Tr("say what is asked, and how"));
}

std::string ExplainAbout() {
  return Tr(
      "Show, step by step, the packet the qitong-wake window sends for "
      "TEXT (standard input when TEXT is left out).");
}

void AddExplainOptions(CLI::App& explain, CommandLine& line) {
  ExplainOptions& options = line.explain;
  CLI::Option* text =
      explain.add_option("TEXT", options.text,
                         kPosix ? Tr("what is typed into the window (UTF-8)")
                                : Tr("what is typed into the window"));
  explain.add_flag(
      "--cp936", options.cp936,
      kPosix ? Tr("TEXT is code page 936 bytes, used as they are")
             : Tr("standard input is code page 936 bytes, used as they are "
                  "(TEXT is Unicode)"));
  explain.callback([&options, text] { options.has_text = text->count() > 0; });
}

std::string ListenAbout() {
  constexpr std::size_t kCount = std::size(kListenPorts);
  static_assert(kCount == 3, "the texts below name three ports");
  return kPosix
             ? Format(Tr("Print every wake packet that reaches this machine, "
                         "one line each: time, sender, transport, target MAC, "
                         "SecureOn password, and whether it is well formed or "
                         "what is wrong with it. Listens on UDP ports {0}, "
                         "{1} and {2}, and for raw frames of EtherType 0x0842 "
                         "when privileged."),
                      kListenPorts[0], kListenPorts[1], kListenPorts[2])
             : Format(Tr("Print every wake packet that reaches this machine, "
                         "one line each: time, sender, transport, target MAC, "
                         "SecureOn password, and whether it is well formed or "
                         "what is wrong with it. Listens on UDP ports {0}, "
                         "{1} and {2}."),
                      kListenPorts[0], kListenPorts[1], kListenPorts[2]);
}

void AddListenOptions(CLI::App& listen, CommandLine& line) {
  ListenOptions& options = line.listen;
  listen
      .add_option("-p,--port", options.ports,
                  Tr("listen on this UDP port instead (repeatable)"))
      ->type_name("PORT");
  listen
      .add_option("-i,--interface", options.interface_name,
                  ListenInterfaceHelp())
      ->type_name("NAME");
  CLI::Option* raw = listen.add_flag(
      "--raw", options.raw,
      kPosix ? Tr("receive frames of EtherType 0x0842 (needs CAP_NET_RAW); "
                  "say so when it cannot")
             : NoPacketDriver());
  listen.add_flag("--no-raw", options.no_raw, Tr("do not receive raw frames"))
      ->excludes(raw);
  listen
      .add_option("-m,--mac", options.mac,
                  Tr("show only packets for this MAC address"))
      ->type_name("MAC");
  listen.add_flag("-1,--once", options.once,
                  Tr("exit 0 after the first packet that would wake"));
  listen
      .add_option("--timeout", options.timeout_s,
                  Format(Tr("exit 1 after S s when nothing matching came, "
                            "{0} to {1}"),
                         1, kMaxListenTimeoutS))
      ->type_name("S");
  listen.add_flag("-j,--json", options.json, Tr("one JSON object a line"));
  listen.add_flag("-v,--verbose", options.verbose,
                  Tr("also show datagrams that are no wake packet, and what "
                     "is listened on"));
}

std::string DoctorAbout() {
  return Format(Tr("Say what on this machine stands between a send and a "
                   "wake: the interfaces and their broadcast addresses, the "
                   "way a limited broadcast leaves, the default route, "
                   "privileges, and UDP port {0}."),
                net::kWindowPort);
}

void AddDoctorOptions(CLI::App& doctor, CommandLine& line) {
  doctor
      .add_option("-i,--interface", line.doctor.interface_name,
                  DoctorInterfaceHelp())
      ->type_name("NAME");
  doctor.add_flag("-j,--json", line.doctor.json, Tr("one JSON object"));
}

// Every command: its name, its help, its options and how it runs. The
// order is the help's.
struct Command {
  std::string_view name;
  std::string (*about)();
  const char* footer;
  void (*add_options)(CLI::App& command, CommandLine& line);
  int (*run)(const CommandLine& line);
};

constexpr Command kCommands[] = {
    {"send", SendAbout,
     TrNoop(
         "Exit status: 0 all sent (and up, with --wait); 1 a send or the wait "
         "failed; 2 a usage or input error, nothing sent."),
     AddSendOptions,
     [](const CommandLine& line) { return RunSend(line.send); }},
    {"scan", ScanAbout,
     TrNoop(
         "Exit status: 0 a host answered; 1 none did, or the system failed; 2 "
         "a usage or input error, nothing sent."),
     AddScanOptions,
     [](const CommandLine& line) { return RunScan(line.scan); }},
    {"status", StatusAbout,
     TrNoop("Exit status: 0 every host is up; 1 any is down; 2 a usage or "
            "input error, or no ICMP echo to be had (not allowed to this "
            "user): nothing probed."),
     AddStatusOptions,
     [](const CommandLine& line) { return RunStatus(line.status); }},
    {"explain", ExplainAbout, "", AddExplainOptions,
     [](const CommandLine& line) { return RunExplain(line.explain); }},
    {"listen", ListenAbout,
     TrNoop(
         "Exit status: 0 stopped by a signal, --once matched, or --timeout "
         "passed after a match; 1 nothing could be listened on, or --timeout "
         "passed with nothing matching; 2 a usage error."),
     AddListenOptions,
     [](const CommandLine& line) { return RunListen(line.listen); }},
    {"doctor", DoctorAbout,
     TrNoop("Exit status: 0 nothing is wrong; 1 something is (warnings and "
            "problems); 2 a usage error."),
     AddDoctorOptions,
     [](const CommandLine& line) { return RunDoctor(line.doctor); }},
};

const Command* FindCommand(std::string_view name) {
  for (const Command& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

std::string CommandNames() {
  // The order people reach for them in.
  return Tr("send, scan, status, listen, doctor or explain");
}

const char* HelpFlagText() { return Tr("Print this help message and exit"); }

// CLI11's own words in the help: its headings through the catalogue, and
// the help flag in the same (translated) group as every other option.
void TranslateHelp(CLI::App& app) {
  const std::shared_ptr<CLI::FormatterBase> formatter = app.get_formatter();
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
  const std::string what = error.what();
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
  if (argc > 1 && named == nullptr && (first.empty() || first[0] != '-')) {
    PrintMessage(Format(Tr("unknown command {0}: use {1} (see qitong-wol "
                           "--help)"),
                        Quoted(first), CommandNames()));
    return kExitUsage;
  }

  CLI::App app{
      Tr("Wake-on-LAN from the command line: send Magic Packets, learn the "
         "MAC addresses of a network, see which machines are up, see the "
         "packets arrive, find what stops them, or explain what the "
         "qitong-wake window sends for a text."),
      "qitong-wol"};
  TranslateHelp(app);
  app.set_version_flag("--version", "qitong-wol " QITONG_VERSION,
                       Tr("Display program version information and exit"));
  app.require_subcommand(1);
  app.fallthrough(false);
  CLI::App* subcommands[std::size(kCommands)] = {};
  for (std::size_t i = 0; i < std::size(kCommands); ++i) {
    const Command& command = kCommands[i];
    subcommands[i] =
        app.add_subcommand(std::string(command.name), command.about());
    subcommands[i]->group(Tr("Subcommands"));
    subcommands[i]->set_help_flag("-h,--help", HelpFlagText());
    if (*command.footer != '\0') subcommands[i]->footer(Tr(command.footer));
    // Only the named command's options are built: the others cannot be
    // given, and the top-level help lists commands, not their options.
    if (named == nullptr || named == &command) {
      command.add_options(*subcommands[i], line);
    }
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == 0) return app.exit(error);  // help, version
    PrintMessage(Format(Tr("{0} (see qitong-wol --help)"), UsageError(error)));
    return kExitUsage;
  }
  bool json = false;
  for (std::size_t i = 0; i < std::size(kCommands); ++i) {
    if (!subcommands[i]->parsed()) continue;
    line.run = kCommands[i].run;
    // By the option itself, so that no command with --json is left out.
    const CLI::Option* flag = subcommands[i]->get_option_no_throw("--json");
    json = flag != nullptr && flag->count() > 0;
  }
  if (json) UseEnglish();
  return std::nullopt;
}

}  // namespace qitong::cli
