// The help of the Linux build where it differs from the Windows one (see
// platform_help.h).
#include <cstddef>
#include <iterator>
#include <string>

#include "cli/commands/platform_help.h"
#include "cli/core/options.h"
#include "cli/util/translate.h"

namespace qitong::cli::help {

std::string SendAbout() {
  return Tr(
      "Send a Magic Packet to each TARGET: a MAC address "
      "(00:11:22:33:44:55, 00-11-22-33-44-55, 0011.2233.4455, "
      "001122334455) or a host name from /etc/ethers. Every "
      "input is checked before anything is sent.");
}

const char* SendTarget() { return Tr("MAC address or /etc/ethers host name"); }

const char* SendFile() {
  return Tr(
      "read targets from FILE ('-': standard input), "
      "one a line: MAC [NAME] [ADDRESS[:PORT]] or "
      "HOST [ADDRESS[:PORT]]; '#' comments");
}

const char* SendInterface() {
  return Tr("send through this interface only (SO_BINDTODEVICE)");
}

const char* SendRaw() {
  return Tr(
      "send an Ethernet frame of EtherType 0x0842 on "
      "--interface through a packet socket (needs "
      "CAP_NET_RAW)");
}

const char* StatusFile() {
  return Tr(
      "probe each line's host of FILE ('-': standard "
      "input), read as send -f reads it: the NAME of "
      "MAC NAME [ADDRESS[:PORT]], or HOST "
      "[ADDRESS[:PORT]]");
}

std::string ScanAbout() {
  return Tr(
      "Ask every address of each directly connected IPv4 "
      "subnet (or of the RANGEs given) for its MAC address, by "
      "ARP on a packet socket where allowed, else through the "
      "kernel's neighbour table, and print those that answer "
      "as lines send -f reads: MAC HOST BROADCAST.");
}

const char* ScanInterface() { return Tr("scan this interface's subnets only"); }

const char* ExplainText() {
  return Tr("what is typed into the window (UTF-8)");
}

const char* ExplainCp936() {
  return Tr("TEXT is code page 936 bytes, used as they are");
}

std::string ListenAbout() {
  static_assert(std::size(kListenPorts) == 3, "the text names three ports");
  return Format(Tr("Print every wake packet that reaches this machine, "
                   "one line each: time, sender, transport, target MAC, "
                   "SecureOn password, and whether it is well formed or "
                   "what is wrong with it. Listens on UDP ports {0}, "
                   "{1} and {2}, and for raw frames of EtherType 0x0842 "
                   "when privileged."),
                kListenPorts[0], kListenPorts[1], kListenPorts[2]);
}

const char* ListenInterface() { return Tr("listen on this interface only"); }

const char* ListenRaw() {
  return Tr(
      "receive frames of EtherType 0x0842 (needs CAP_NET_RAW); "
      "say so when it cannot");
}

const char* DoctorInterface() {
  return Tr("the interface send --interface would use");
}

}  // namespace qitong::cli::help
