// Everything `scan` will do, worked out before anything is sent: which
// subnets (each directly connected, on one interface) and which of their
// addresses, and the schedule's settings from the options.
#ifndef QITONG_CLI_CORE_SCAN_PLAN_H_
#define QITONG_CLI_CORE_SCAN_PLAN_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/core/interface.h"
#include "cli/core/options.h"
#include "cli/core/parse.h"
#include "cli/core/probe_schedule.h"
#include "cli/util/result.h"

namespace qitong::cli {

// One connected subnet and the addresses of it to ask.
struct ScanSegment {
  std::string interface_name;
  unsigned index = 0;
  std::optional<MacAddress> mac;  // the interface's own
  std::uint32_t source = 0;       // our address on the subnet
  std::uint32_t network = 0;
  int prefix = 0;
  std::uint32_t broadcast = 0;      // the subnet's directed broadcast
  std::vector<std::string> ranges;  // as given (or the subnet), for headers
  std::vector<std::uint32_t> addresses;  // sorted, each once
};

struct ScanPlan {
  std::vector<ScanSegment> segments;
  // Subnets left out of a scan of every subnet, one line each, to say.
  std::vector<std::string> notes;
  ProbeSettings settings;  // deadline_us: for the largest segment
};

// "192.0.2.0/24" or "192.0.2.7" (a /32); a CIDR's host bits may be set,
// as `ip addr` shows an interface's subnet.
struct Ipv4Range {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  int prefix = 32;
};
Result<Ipv4Range> ParseIpv4Range(std::string_view text);

// The interface a datagram to an address would leave by, if any: for the
// message that refuses a range that is not directly connected.
using RouteInterface = std::function<std::optional<std::string>(std::uint32_t)>;

// Without ranges: every subnet with a broadcast address of the interfaces
// that are up and carry broadcasts (or of --interface's). The plan, or
// every problem found, one line each (joined by "\n").
Result<ScanPlan> MakeScanPlan(const ScanOptions& options,
                              const std::vector<ListedInterface>& interfaces,
                              const RouteInterface& route_interface);

// Long enough for every address's tries at the pace, and a second more.
std::int64_t ScanDeadlineUs(std::size_t addresses,
                            const ProbeSettings& settings);

}  // namespace qitong::cli

#endif  // QITONG_CLI_CORE_SCAN_PLAN_H_
