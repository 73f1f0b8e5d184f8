// Everything `listen` will do, worked out before a socket is opened: the
// ports, the MAC shown alone, the deadline and the interface, every
// problem of the options found and reported together.
#ifndef QITONG_CLI_CORE_LISTEN_PLAN_H_
#define QITONG_CLI_CORE_LISTEN_PLAN_H_

#include <cstdint>
#include <optional>
#include <vector>

#include "cli/core/interface.h"
#include "cli/core/lookups.h"
#include "cli/core/options.h"
#include "cli/core/parse.h"
#include "cli/util/result.h"

namespace qitong::cli {

struct ListenPlan {
  std::vector<std::uint16_t> ports;  // kListenPorts unless --port
  std::optional<MacAddress> only;    // --mac
  std::int64_t timeout_ms = -1;      // no limit
  std::optional<Interface> chosen;   // --interface
};

// The plan, or every problem found, one line each (joined by "\n").
Result<ListenPlan> MakeListenPlan(const ListenOptions& options,
                                  Lookups& lookups);

}  // namespace qitong::cli

#endif  // QITONG_CLI_CORE_LISTEN_PLAN_H_
