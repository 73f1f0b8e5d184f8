// What scan prints: lines that `send -f` reads back ("MAC HOST
// BROADCAST"), under a comment that says when, where and what was
// scanned.
#ifndef QITONG_CLI_CORE_SCAN_REPORT_H_
#define QITONG_CLI_CORE_SCAN_REPORT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/core/parse.h"
#include "cli/core/scan_plan.h"

namespace qitong::cli {

struct ScanHost {
  std::uint32_t address = 0;
  MacAddress mac{};
  std::string name;       // empty: none known, the address stands for it
  bool conflict = false;  // another MAC answered for the address too
  // On the first line of an address: MACs that answered for it too, too
  // many to list.
  std::uint64_t more = 0;
};

// Each (address, MAC) once, in the order of addresses, then MACs; those
// sharing an address marked as a conflict; bounded as HeardPairs
// (scan_heard.h) bounds them.
std::vector<ScanHost> FoundHosts(
    const std::vector<std::pair<std::uint32_t, MacAddress>>& replies);

// The host's name when it is one `send -f` reads as a name after a MAC:
// an ASCII host name that is no IPv4 address. A reverse lookup gives
// whatever /etc/hosts, an NSS module or a resolver holds; anything else
// is only ever shown escaped, never used.
std::optional<std::string> UsableName(const ScanHost& host);

// What the host column shows: UsableName, else the address.
std::string HostColumn(const ScanHost& host);

// "# qitong-wol scan, 2026-12-17T07:00:00.000Z, qw0: 192.0.2.0/24".
std::string ScanHeader(const ScanSegment& segment, std::int64_t wall_ms);

// One line a host, the host column padded so that the broadcasts align;
// before the lines of a conflict, a comment that says so.
std::string ScanLines(const ScanSegment& segment,
                      const std::vector<ScanHost>& hosts);

}  // namespace qitong::cli

#endif  // QITONG_CLI_CORE_SCAN_REPORT_H_
