// status's probes: ICMP echo requests, or TCP connection attempts, sent
// one request at a time and answered in any order. Which request an
// answer is for comes with it; the schedule (core/probe_schedule.h)
// judges it.
#ifndef QITONG_CLI_SYS_PROBE_H_
#define QITONG_CLI_SYS_PROBE_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/core/ask_loop.h"
#include "cli/core/echo.h"
#include "cli/util/result.h"

namespace qitong::cli::sys {

// An asker on NowUs's clock. Every request is AskSent::kOut: one that
// cannot go out (no route, say) is a try without an answer, not an error.
// Refusal() is one line, as OpenEchoProber's.
class Prober : public Asker {
 public:
  // What the user should know of answers that did not count, one line
  // each, since the last call (who refused in a host's place, say).
  virtual std::vector<std::string> TakeNotes() { return {}; }
};

// ICMP echo. Linux: an ICMP socket where net.ipv4.ping_group_range
// admits the user's group, else a raw socket (CAP_NET_RAW); where neither
// may be had, one line that says so and what to do instead. Windows: the
// IP Helper's echo, each request given up as its try of `try_us` ends
// (Linux's socket still takes a late reply).
Result<std::unique_ptr<Prober>> OpenEchoProber(std::int64_t try_us);

// TCP connections to `port`: accepted is an answer, and refused too,
// unless `accepted_only` or someone other than the target refused (an
// ICMP port unreachable from a router, where the system says who sent
// it; see refusal.h). A connection is given up after `try_us`, or when
// its target's next try begins.
std::unique_ptr<Prober> OpenTcpProber(std::uint16_t port, std::int64_t try_us,
                                      bool accepted_only = false);

// How a TCP connection attempt ended. Refused: the host answered, with
// nothing listening on the port.
enum class Connection {
  kAccepted,
  kRefused,
  // None came in time, or none can: no socket, or an error other than a
  // refusal.
  kNoAnswer,
};
// One TCP connection attempt of at most `timeout_ms`, closed at once
// (probe_tcp.cc, which status's TCP probe shares): send --wait's.
Connection TryConnect(std::uint32_t address, std::uint16_t port,
                      int timeout_ms);

}  // namespace qitong::cli::sys

#endif  // QITONG_CLI_SYS_PROBE_H_
