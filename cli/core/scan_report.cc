/*
 * Turns the replies heard into printable host lines. FoundHosts passes them through HeardPairs for
 * bounded, ordered, de-duplicated rows, and HostColumn picks a name or the address. ScanHeader
 * writes the comment line for a segment, and ScanLines writes the lines under it. ScanLines
 * expects the rows of one address to be adjacent, as FoundHosts gives them, so that each conflict
 * comment comes once, before that address's first line.
 */
#include "cli/core/scan_report.h"

#include <algorithm>
#include <utility>

#include "cli/core/ipv4.h"
#include "cli/core/scan_heard.h"
#include "cli/util/translate.h"
#include "cli/util/wall_time.h"

namespace qitong::cli {

std::vector<ScanHost> FoundHosts(
    const std::vector<std::pair<std::uint32_t, MacAddress>>& replies) {
  HeardPairs heard;
  for (const auto& [address, mac] : replies) heard.Add(address, mac);
  return heard.Hosts();
}

std::optional<std::string> UsableName(const ScanHost& host) {
  // The reader takes a name after a MAC only as a host name, and the host
  // column is read before the broadcast: anything else would shift it.
  if (!host.name.empty() && IsHostName(host.name) && IsAscii(host.name) &&
      !ParseIpv4(host.name)) {
    return host.name;
  }
  return std::nullopt;
}

std::string HostColumn(const ScanHost& host) {
  return UsableName(host).value_or(FormatIpv4(host.address));
}

std::string ScanHeader(const ScanSegment& segment, std::int64_t wall_ms) {
  std::string ranges;
  for (const std::string& range : segment.ranges) {
    ranges += (ranges.empty() ? "" : " ") + Escaped(range);
  }
  // A comment to the targets-file reader, in any language.
  return Format(Tr("# qitong-wol scan, {0}, {1}: {2}"), FormatTime(wall_ms),
                Escaped(segment.interface_name), ranges) +
         "\n";
}

std::string ScanLines(const ScanSegment& segment,
                      const std::vector<ScanHost>& hosts) {
  std::size_t width = 0;
  for (const ScanHost& host : hosts) {
    // Measured over every host first, so that the broadcast column lines up.
    width = std::max(width, HostColumn(host).size());
  }
  const std::string broadcast = FormatIpv4(segment.broadcast);
  std::string text;
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    const ScanHost& host = hosts[i];
    // Only at the first row of an address, which is also the row that carries more.
    if (host.conflict && (i == 0 || hosts[i - 1].address != host.address)) {
      text += Format(Tr("# address conflict: more than one MAC address "
                        "answers for {0}"),
                     FormatIpv4(host.address)) +
              "\n";
      if (host.more > 0) {
        text +=
            Format(TrN("# and {0} more MAC address, not listed",
                       "# and {0} more MAC addresses, not listed", host.more),
                   host.more) +
            "\n";
      }
    }
    std::string column = HostColumn(host);
    // Pads and never cuts, since width is the widest column: a 9-character address under a width
    // of 12 gets 3 spaces.
    column.resize(width, ' ');
    text.append(FormatMac(host.mac)).append(" ").append(column);
    text.append(" ").append(broadcast).append("\n");
  }
  return text;
}

}  // namespace qitong::cli
