// send as a program calls it (the command, a service): a plan's datagrams
// sent and the wait done, the results given back as data, nothing
// printed. The command's report is made from what comes back and from
// what the observer hears while it goes.
#ifndef QITONG_CLI_COMMANDS_SEND_H_
#define QITONG_CLI_COMMANDS_SEND_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/core/send_plan.h"
#include "cli/util/result.h"

namespace qitong::cli {

// One datagram or frame of one round, as it went or did not.
struct SentDatagram {
  const Outgoing* out = nullptr;  // in the plan
  int round = 0;                  // from 0
  std::size_t bytes = 0;
  std::string error;            // empty: sent whole
  std::uint16_t from_port = 0;  // the local UDP port; 0 for frames
  bool sent() const { return error.empty(); }
};

struct WaitResult {
  bool up = false;  // accepted a TCP connection within the plan's timeout
  std::int64_t waited_ms = 0;
};

struct SendResults {
  std::vector<SentDatagram> datagrams;  // every round's, in order
  int failures = 0;
  // With --wait, once every datagram went.
  std::optional<WaitResult> wait;
};

// What happens while it goes, for a report that cannot wait for the end;
// either may be left empty.
struct SendObserver {
  std::function<void(const SentDatagram&)> sent;
  std::function<void(std::int64_t waited_ms)> waiting;
};

// Opens the plan's socket, sends every round, then waits for the host if
// the plan says so. Fails, nothing sent, when no socket can be had.
Result<SendResults> SendPlanned(const SendPlan& plan,
                                const SendObserver& observer = {});

}  // namespace qitong::cli

#endif  // QITONG_CLI_COMMANDS_SEND_H_
