// The help of the Windows build where it differs from the Linux one (see
// platform_help.h).
#include <cstddef>
#include <iterator>
#include <string>

#include "cli/commands/platform_help.h"
#include "cli/core/options.h"
#include "cli/util/translate.h"

namespace qitong::cli::help {
namespace {

const char* NoPacketDriver() {
  return Tr("not on Windows: frames need a packet driver");
}

}  // namespace

std::string SendAbout() {
  return Tr(
      "Send a Magic Packet to each TARGET: a MAC address "
      "(00:11:22:33:44:55, 00-11-22-33-44-55, 0011.2233.4455, "
      "001122334455). Every input is checked before anything "
      "is sent.");
}

const char* SendTarget() { return Tr("MAC address"); }

const char* SendFile() {
  return Tr(
      "read targets from FILE ('-': standard input), "
      "one a line: MAC [NAME] [ADDRESS[:PORT]]; '#' "
      "comments");
}

const char* SendInterface() {
  return Tr(
      "send through this adapter only, by friendly name or "
      "index (its address and IP_UNICAST_IF)");
}

const char* SendRaw() { return NoPacketDriver(); }

const char* StatusFile() {
  return Tr(
      "probe each line's host of FILE ('-': standard "
      "input), read as send -f reads it: the NAME of "
      "MAC NAME [ADDRESS[:PORT]]");
}

std::string ScanAbout() {
  return Tr(
      "Ask every address of each directly connected IPv4 "
      "subnet (or of the RANGEs given) for its MAC address, by "
      "the IP Helper's SendARP, and print those that answer "
      "as lines send -f reads: MAC HOST BROADCAST.");
}

const char* ScanInterface() {
  return Tr(
      "scan this adapter's subnets only, by friendly "
      "name or index");
}

const char* ExplainText() { return Tr("what is typed into the window"); }

const char* ExplainCp936() {
  return Tr(
      "standard input is code page 936 bytes, used as they are "
      "(TEXT is Unicode)");
}

std::string ListenAbout() {
  static_assert(std::size(kListenPorts) == 3, "the text names three ports");
  return Format(Tr("Print every wake packet that reaches this machine, "
                   "one line each: time, sender, transport, target MAC, "
                   "SecureOn password, and whether it is well formed or "
                   "what is wrong with it. Listens on UDP ports {0}, "
                   "{1} and {2}."),
                kListenPorts[0], kListenPorts[1], kListenPorts[2]);
}

const char* ListenInterface() {
  return Tr(
      "show only what arrives by this adapter, by friendly "
      "name or index");
}

const char* ListenRaw() { return NoPacketDriver(); }

const char* DoctorInterface() {
  return Tr("the adapter send --interface would use");
}

}  // namespace qitong::cli::help
