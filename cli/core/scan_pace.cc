#include "cli/core/scan_pace.h"

#include <algorithm>

#include "cli/core/parse.h"

namespace qitong::cli {

ProbeSettings KernelResolving(ProbeSettings settings, int requests_per_ask) {
  settings.tries = 1;
  settings.try_us = std::max(settings.try_us, kNeighbourTryUs);
  // The kernel sends at least one request for each, whatever it is set to.
  settings.pace_us *= std::max(requests_per_ask, 1);
  return settings;
}

std::optional<int> ReadSolicitCount(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
    text.remove_suffix(1);
  }
  // 0 asks nobody by broadcast: the unicast tries alone, one a time.
  const Result<std::int64_t> count =
      ParseInteger(text, "mcast_solicit", 0, 255);
  if (!count) return std::nullopt;
  return static_cast<int>(*count);
}

}  // namespace qitong::cli
