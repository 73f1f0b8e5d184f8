// Everything `status` will do, worked out before anything is sent: the
// hosts to probe (arguments, and each target file line's host), their
// addresses, and the schedule's settings from the options.
#ifndef QITONG_CLI_CORE_STATUS_PLAN_H_
#define QITONG_CLI_CORE_STATUS_PLAN_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/core/options.h"
#include "cli/core/parse.h"
#include "cli/core/probe_schedule.h"
#include "cli/core/send_plan.h"
#include "cli/util/result.h"

namespace qitong::cli {

struct StatusTarget {
  std::string host;               // as given: a name or an IPv4 address
  std::optional<MacAddress> mac;  // the file line's, or the ethers entry's
  std::uint32_t address = 0;
  // Under --wait, a name that could not be looked up yet: down, and asked
  // for again while the run lasts (a DHCP-registered name appears once
  // its machine is up). `address` is 0 until then.
  bool found = true;
};

struct StatusPlan {
  std::vector<StatusTarget> targets;
  std::optional<std::uint16_t> port;  // --port: TCP; else ICMP echo
  bool accepted_only = false;         // --port: only an accepted one is up
  ProbeSettings settings;
};

// --parallel's default: as many requests waiting as one every `pace_us`
// keeps busy when none is answered within its `try_us`, so that silent
// hosts do not slow the rest below the rate; for TCP (a socket each) at
// most kMaxStatusParallel.
int BusyParallel(std::int64_t pace_us, std::int64_t try_us, bool tcp);

// Without --timeout (and --wait), long enough for every target's tries:
// 3 s for each --parallel targets (kStatusTries tries of kStatusTryMs, and
// a second for a late answer), or the pace's time for all the requests
// and 2 s more (the last request's try, and a late answer), whichever is
// longer.
std::int64_t DefaultDeadlineUs(std::size_t targets, int parallel,
                               std::int64_t pace_us);

// The plan, or every problem found, one line each (joined by "\n").
Result<StatusPlan> MakeStatusPlan(const StatusOptions& options,
                                  Lookups& lookups);

}  // namespace qitong::cli

#endif  // QITONG_CLI_CORE_STATUS_PLAN_H_
