#include "cli/core/listen_report.h"

#include "cli/core/parse.h"
#include "cli/util/translate.h"
#include "cli/util/wall_time.h"

namespace qitong::cli {

std::string SenderText(const Arrival& arrival) {
  if (arrival.is_frame) return arrival.from;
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
  if (packet.mac) text += " " + Format(Tr("for {0}"), FormatMac(*packet.mac));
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
  if (counts.only_one_mac) {
    summary += Format(Tr(", {0} for other MACs"), counts.elsewhere);
  }
  return summary +
         Format(Tr(", {0} dropped by the kernel"), counts.kernel_drops);
}

}  // namespace qitong::cli
