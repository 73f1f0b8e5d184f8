#include "cli/command_line.h"

#include <CLI/CLI.hpp>
#include <string>

#include "cli/message.h"
#include "cli/parse.h"

#ifndef QITONG_VERSION
#define QITONG_VERSION "0"
#endif

namespace qitong::cli {
namespace {

// The help says what this platform's build does: Windows has no ethers
// database and no packet sockets, ties a send to an adapter its own way,
// and passes arguments as UTF-16.
#ifdef _WIN32
constexpr bool kPosix = false;
constexpr const char* kSendInterfaceHelp =
    "send through this adapter only, by friendly name or index (its address "
    "and IP_UNICAST_IF)";
constexpr const char* kListenInterfaceHelp =
    "show only what arrives by this adapter, by friendly name or index";
constexpr const char* kDoctorInterfaceHelp =
    "the adapter send --interface would use";
#else
constexpr bool kPosix = true;
constexpr const char* kSendInterfaceHelp =
    "send through this interface only (SO_BINDTODEVICE)";
constexpr const char* kListenInterfaceHelp = "listen on this interface only";
constexpr const char* kDoctorInterfaceHelp =
    "the interface send --interface would use";
#endif
// `text` where this build is the POSIX one, else nothing.
std::string Only(const char* text) { return kPosix ? text : ""; }
constexpr const char* kNoPacketDriver =
    "not on Windows: frames need a packet driver";

std::string SendAbout() {
  return "Send a Magic Packet to each TARGET: a MAC address "
         "(00:11:22:33:44:55, 00-11-22-33-44-55, 0011.2233.4455, "
         "001122334455)" +
         Only(" or a host name from /etc/ethers") +
         ". Every input is checked before anything is sent.";
}
std::string TargetHelp() {
  return "MAC address" + Only(" or /etc/ethers host name");
}
std::string FileHelp() {
  return "read targets from FILE ('-': standard input), one a line: "
         "MAC [NAME] [ADDRESS[:PORT]]" +
         Only(" or HOST [ADDRESS[:PORT]]") + "; '#' comments";
}
std::string SendRawHelp() {
  return kPosix ? "send an Ethernet frame of EtherType 0x0842 on "
                  "--interface through a packet socket (needs "
                  "CAP_NET_RAW)"
                : kNoPacketDriver;
}
std::string ListenAbout() {
  return "Print every wake packet that reaches this machine, one line each: "
         "time, sender, transport, target MAC, SecureOn password, and whether "
         "it is well formed or what is wrong with it. Listens on UDP ports 7, "
         "9 and 1" +
         Only(", and for raw frames of EtherType 0x0842 when privileged") + ".";
}
std::string ListenRawHelp() {
  return kPosix ? "receive frames of EtherType 0x0842 (needs "
                  "CAP_NET_RAW); say so when it cannot"
                : kNoPacketDriver;
}

CLI::App* AddListen(CLI::App& app, ListenOptions& options, bool& raw_on,
                    bool& raw_off) {
  CLI::App* listen = app.add_subcommand("listen", ListenAbout());
  listen->footer(
      "Exit status: 0 stopped by a signal, --once matched, or --timeout "
      "passed after a match; 1 nothing could be listened on, or --timeout "
      "passed with nothing matching; 2 a usage error.");
  listen
      ->add_option("-p,--port", options.ports,
                   "listen on this UDP port instead (repeatable)")
      ->type_name("PORT");
  listen
      ->add_option("-i,--interface", options.interface_name,
                   kListenInterfaceHelp)
      ->type_name("NAME");
  CLI::Option* raw = listen->add_flag("--raw", raw_on, ListenRawHelp());
  listen->add_flag("--no-raw", raw_off, "do not receive raw frames")
      ->excludes(raw);
  listen
      ->add_option("-m,--mac", options.mac,
                   "show only packets for this MAC address")
      ->type_name("MAC");
  listen->add_flag("-1,--once", options.once,
                   "exit 0 after the first matching packet");
  listen
      ->add_option("--timeout", options.timeout_s,
                   "exit 1 after S s when nothing matching came, 1 to "
                   "86400")
      ->type_name("S");
  listen->add_flag("-j,--json", options.json, "one JSON object a line");
  listen->add_flag("-v,--verbose", options.verbose,
                   "also show datagrams that are no wake packet, and what "
                   "is listened on");
  return listen;
}

CLI::App* AddDoctor(CLI::App& app, DoctorOptions& options) {
  CLI::App* doctor = app.add_subcommand(
      "doctor",
      "Say what on this machine stands between a send and a wake: the "
      "interfaces and their broadcast addresses, the way a limited broadcast "
      "leaves, the default route, privileges, and UDP port 19730.");
  doctor->footer(
      "Exit status: 0 nothing is wrong; 1 something is (warnings and "
      "problems); 2 a usage error.");
  doctor
      ->add_option("-i,--interface", options.interface_name,
                   kDoctorInterfaceHelp)
      ->type_name("NAME");
  doctor->add_flag("-j,--json", options.json, "one JSON object");
  return doctor;
}

}  // namespace

std::optional<int> ParseCommandLine(int argc, char** argv, CommandLine& line) {
  CLI::App app{
      "Wake-on-LAN from the command line: send Magic Packets, see them "
      "arrive, find what stops them, or explain what the qitong-wake window "
      "sends for a text.",
      "qitong-wol"};
  app.set_version_flag("--version", "qitong-wol " QITONG_VERSION);
  app.require_subcommand(1);
  app.fallthrough(false);

  CLI::App* send = app.add_subcommand("send", SendAbout());
  send->footer(
      "Exit status: 0 all sent (and up, with --wait); 1 a send or the wait "
      "failed; 2 a usage or input error, nothing sent.");
  send->add_option("TARGET", line.send.targets, TargetHelp());
  send->add_option("-f,--file", line.send.files, FileHelp())->type_name("FILE");
  send->add_option("-t,--to", line.send.to,
                   "IPv4 address or host name to send to (default "
                   "255.255.255.255, or the --interface's broadcast address)")
      ->type_name("ADDRESS");
  send->add_option("-p,--port", line.send.port,
                   "UDP port, 1 to 65535 (default 9)")
      ->type_name("PORT");
  send->add_option("-i,--interface", line.send.interface_name,
                   kSendInterfaceHelp)
      ->type_name("NAME");
  send->add_option("-c,--count", line.send.count,
                   "send each packet N times, 1 to 100 (default 1)")
      ->type_name("N");
  send->add_option("--interval", line.send.interval_ms,
                   "pause between repeats in ms, 0 to 10000 (default 100)")
      ->type_name("MS");
  send->add_option("--password", line.send.password,
                   "SecureOn password: 4 bytes dotted decimal (1.2.3.4) or "
                   "6 bytes hex (00:11:22:33:44:55)")
      ->type_name("PW");
  send->add_flag("--raw", line.send.raw, SendRawHelp());
  send->add_flag("-6,--ipv6", line.send.ipv6,
                 "send to the all-nodes group ff02::1 on --interface");
  send->add_flag("-n,--dry-run", line.send.dry_run,
                 "print what would be sent (destination, hex dump); send "
                 "nothing");
  send->add_flag("-v,--verbose", line.send.verbose,
                 "print each datagram as it is sent");
  send->add_option("-w,--wait", line.send.wait,
                   "after sending, wait until HOST accepts a TCP connection "
                   "on PORT (default 22)")
      ->type_name("HOST[:PORT]");
  send->add_option("--timeout", line.send.timeout_s,
                   "how long --wait waits, 1 to 3600 s (default 60)")
      ->type_name("S");

  CLI::App* explain = app.add_subcommand(
      "explain",
      "Show, step by step, the packet the qitong-wake window sends for TEXT "
      "(standard input when TEXT is left out).");
  CLI::Option* text_option =
      explain->add_option("TEXT", line.explain_text,
                          "what is typed into the window" + Only(" (UTF-8)"));
  explain->add_flag("--cp936", line.cp936,
                    kPosix ? "TEXT is code page 936 bytes, used as they are"
                           : "standard input is code page 936 bytes, used as "
                             "they are (TEXT is Unicode)");

  bool raw_on = false;
  bool raw_off = false;
  CLI::App* listen = AddListen(app, line.listen, raw_on, raw_off);
  CLI::App* doctor = AddDoctor(app, line.doctor);

  if (argc > 1 && argv[1][0] != '-' && std::string(argv[1]) != "send" &&
      std::string(argv[1]) != "explain" && std::string(argv[1]) != "listen" &&
      std::string(argv[1]) != "doctor") {
    PrintMessage("unknown command " + Quoted(argv[1]) +
                 ": use send, listen, doctor or explain (see qitong-wol "
                 "--help)");
    return kExitUsage;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == 0) return app.exit(error);  // help, version
    PrintMessage(std::string(error.what()) + " (see qitong-wol --help)");
    return kExitUsage;
  }
  if (send->parsed()) {
    line.command = CommandLine::Command::kSend;
  } else if (listen->parsed()) {
    line.command = CommandLine::Command::kListen;
    if (raw_on) line.listen.raw = ListenOptions::Raw::kOn;
    if (raw_off) line.listen.raw = ListenOptions::Raw::kOff;
  } else if (doctor->parsed()) {
    line.command = CommandLine::Command::kDoctor;
  } else {
    line.command = CommandLine::Command::kExplain;
    line.has_text = text_option->count() > 0;
  }
  return std::nullopt;
}

}  // namespace qitong::cli
