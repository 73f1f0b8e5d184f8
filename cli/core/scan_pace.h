// How scan asks when the kernel resolves the addresses (no packet socket):
// the kernel retries on its own and says when it has given up, and each
// address asked puts its mcast_solicit ARP requests on the wire, so the
// pace is stretched for --rate to hold for what goes out.
#ifndef QITONG_CLI_CORE_SCAN_PACE_H_
#define QITONG_CLI_CORE_SCAN_PACE_H_

#include <cstdint>
#include <optional>
#include <string_view>

#include "cli/core/probe_schedule.h"

namespace qitong::cli {

// A fresh entry gives up after its requests a second apart (3 s by
// default); one it knew but has not confirmed lately waits 5 s first.
inline constexpr std::int64_t kNeighbourTryUs = 9'000'000;

// `settings` for the kernel's way, sending `requests_per_ask` ARP
// requests for each address asked.
ProbeSettings KernelResolving(ProbeSettings settings, int requests_per_ask);

// The kernel's mcast_solicit as its file under /proc/sys gives it
// ("3\n"); nothing when it is not a count of 0 to 255.
std::optional<int> ReadSolicitCount(std::string_view text);

}  // namespace qitong::cli

#endif  // QITONG_CLI_CORE_SCAN_PACE_H_
