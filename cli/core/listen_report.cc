/*
 * Formats listen's output. ListenLine joins the time, SenderText, TransportText, the interface,
 * the length and the packet's classification into one line per arrival. ListenSummary writes the
 * closing counts. PortTakenText explains a busy port and suggests other wake ports. Each phrase
 * goes through Tr or TrN so it can be translated.
 */
#include "cli/core/listen_report.h"

#include <algorithm>

#include "cli/core/options.h"
#include "cli/core/parse.h"
#include "cli/util/translate.h"
#include "cli/util/wall_time.h"

namespace qitong::cli {

std::string SenderText(const Arrival& arrival) {
  // A frame has no port, so its source MAC stands alone.
  if (arrival.is_frame) return arrival.from;
  // Only an IPv6 address holds ':', and it is bracketed so the port's colon stays apart:
  // "[2001:db8::1]:40000".
  if (arrival.from.find(':') != std::string::npos) {
    return "[" + arrival.from + "]:" + std::to_string(arrival.from_port);
  }
  return arrival.from + ":" + std::to_string(arrival.from_port);
}

std::string TransportText(const Arrival& arrival) {
  return arrival.is_frame ? "raw/0x0842"
                          : "udp/" + std::to_string(arrival.port);
}

std::string ListenLine(const Arrival& arrival, const PacketClass& packet) {
  std::string text = FormatTime(arrival.wall_ms) + " " + SenderText(arrival) +
                     " " + TransportText(arrival);
  if (!arrival.interface_name.empty()) {
    text += " " + Format(Tr("on {0}"), Escaped(arrival.interface_name));
  }
  text += " " + Format(Tr("{0} bytes"), arrival.length);
  // The MAC is added only when the classifier found one in the packet.
  if (packet.mac) text += " " + Format(Tr("for {0}"), FormatMac(*packet.mac));
  // There are four endings: well formed (with any SecureOn password), extra bytes that still wake,
  // malformed, and for anything else the problem text alone.
  if (packet.kind == PacketKind::kWellFormed) {
    text += Tr(": well formed");
    if (!packet.password.empty()) {
      text += Format(Tr(", SecureOn password {0}"),
                     FormatPassword(packet.password));
    }
  } else if (packet.kind == PacketKind::kExtraBytes) {
    text += Format(Tr(": wakes, {0}"), packet.problem);
  } else if (packet.kind == PacketKind::kMalformed) {
    text += Format(Tr(": malformed, {0}"), packet.problem);
  } else {
    text += Format(Tr(": {0}"), packet.problem);
  }
  return text + "\n";
}

std::string ListenSummary(const ListenCounts& counts) {
  std::string summary =
      Format(TrN("{0} wake packet", "{0} wake packets", counts.shown),
             counts.shown) +
      Format(TrN(", {0} other datagram", ", {0} other datagrams", counts.other),
             counts.other);
  // The count for other MACs appears only when --mac limited the display to one MAC.
  if (counts.only_one_mac) {
    summary += Format(Tr(", {0} for other MACs"), counts.elsewhere);
  }
  return summary +
         Format(Tr(", {0} dropped by the kernel"), counts.kernel_drops);
}

std::string PortTakenText(std::string_view failure, std::uint16_t port, int pid,
                          std::string_view name,
                          const std::vector<std::uint16_t>& asked) {
  // The other wake ports, as "--port 7 --port 1"; with every one already
  // asked for, any free port the sender can be told.
  std::string others;
  // Skips the busy port and any port already asked for. For example, if kListenPorts held 9 and 7,
  // port 9 was busy and only 9 was asked, `others` would be "--port 7".
  for (const std::uint16_t other : kListenPorts) {
    if (other == port ||
        std::find(asked.begin(), asked.end(), other) != asked.end()) {
      continue;
    }
    others += (others.empty() ? "--port " : " --port ") + std::to_string(other);
  }
  // When every wake port is excluded, the placeholder "--port PORT" asks for any free port
  // instead.
  if (others.empty()) others = "--port PORT";
  // A pid of 0 means the holder could not be seen, so no program is named.
  if (pid == 0) {
    return Format(Tr("{0}; another program holds it (this user cannot see "
                     "which): stop it, or listen on another port with {1} "
                     "and send to that port"),
                  failure, others);
  }
  return Format(Tr("{0}; {1} (process {2}) holds it: stop it, or listen on "
                   "another port with {3} and send to that port"),
                failure, name.empty() ? "?" : Escaped(name), pid, others);
}

}  // namespace qitong::cli
