#include "cli/command_line.h"

#include <CLI/CLI.hpp>
#include <string>

#include "cli/message.h"
#include "cli/parse.h"

#ifndef QITONG_VERSION
#define QITONG_VERSION "0"
#endif

namespace qitong::cli {

std::optional<int> ParseCommandLine(int argc, char** argv, CommandLine& line) {
  CLI::App app{
      "Wake-on-LAN from the command line: send Magic Packets, or "
      "explain what the qitong-wake window sends for a text.",
      "qitong-wol"};
  app.set_version_flag("--version", "qitong-wol " QITONG_VERSION);
  app.require_subcommand(1);
  app.fallthrough(false);

  CLI::App* send = app.add_subcommand(
      "send",
      "Send a Magic Packet to each TARGET: a MAC address "
      "(00:11:22:33:44:55, 00-11-22-33-44-55, 0011.2233.4455, 001122334455) "
      "or a host name from /etc/ethers. Every input is checked before "
      "anything is sent.");
  send->footer(
      "Exit status: 0 all sent (and up, with --wait); 1 a send or the wait "
      "failed; 2 a usage or input error, nothing sent.");
  send->add_option("TARGET", line.send.targets,
                   "MAC address or /etc/ethers host name");
  send->add_option("-f,--file", line.send.files,
                   "read targets from FILE ('-': standard input), one a "
                   "line: MAC [NAME] [ADDRESS[:PORT]] or HOST "
                   "[ADDRESS[:PORT]]; '#' comments")
      ->type_name("FILE");
  send->add_option("-t,--to", line.send.to,
                   "IPv4 address or host name to send to (default "
                   "255.255.255.255, or the --interface's broadcast address)")
      ->type_name("ADDRESS");
  send->add_option("-p,--port", line.send.port,
                   "UDP port, 1 to 65535 (default 9)")
      ->type_name("PORT");
  send->add_option("-i,--interface", line.send.interface_name,
                   "send through this interface only (SO_BINDTODEVICE)")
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
  send->add_flag("--raw", line.send.raw,
                 "send an Ethernet frame of EtherType 0x0842 on --interface "
                 "through a packet socket (needs CAP_NET_RAW)");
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
  CLI::Option* text_option = explain->add_option(
      "TEXT", line.explain_text, "what is typed into the window (UTF-8)");
  explain->add_flag("--cp936", line.cp936,
                    "TEXT is code page 936 bytes, used as they are");

  if (argc > 1 && argv[1][0] != '-' && std::string(argv[1]) != "send" &&
      std::string(argv[1]) != "explain") {
    PrintMessage("unknown command " + Quoted(argv[1]) +
                 ": use send or explain (see qitong-wol --help)");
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
  } else {
    line.command = CommandLine::Command::kExplain;
    line.has_text = text_option->count() > 0;
  }
  return std::nullopt;
}

}  // namespace qitong::cli
