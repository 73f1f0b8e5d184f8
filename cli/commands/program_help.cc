/*
 * Supplies the program-wide help: its one-paragraph description and the list of command names,
 * both translated on each call.
 */
#include <string>

#include "cli/commands/commands.h"
#include "cli/util/translate.h"

namespace qitong::cli {

// Tr runs on every call, so the text follows whatever translation is active at that moment.
std::string ProgramAbout() {
  return Tr(
      "Wake-on-LAN from the command line: send Magic Packets, learn the "
      "MAC addresses of a network, see which machines are up, see the "
      "packets arrive, find what stops them, or explain what the "
      "qitong-wake window sends for a text.");
}

// The names form one translatable string, so a language can join them as its grammar needs.
std::string CommandNames() {
  return Tr("send, scan, status, listen, doctor or explain");
}

}  // namespace qitong::cli
