// What the wake service asks of the world around it: time, sending,
// timers, probing and its log. The program answers it from the system
// (wold/sys/), a table test from fakes. Every call is made on the event
// loop's thread, and every callback must come back on it.
#ifndef QITONG_WOLD_CORE_BACKEND_H_
#define QITONG_WOLD_CORE_BACKEND_H_

#include <cstdint>
#include <functional>
#include <string_view>

#include "cli/util/result.h"
#include "wold/core/inventory.h"

namespace qitong::wold {

class Backend {
 public:
  virtual ~Backend() = default;
  // Monotonic milliseconds: limits, waits.
  virtual std::int64_t NowMs() = 0;
  // Milliseconds since 1970, UTC: "since" and the audit line.
  virtual std::int64_t WallMs() = 0;
  // Sends `host`'s wake packet to its destination as qitong-wol send
  // would; `done` is called once, later, with whether it went. The
  // service has taken the host's two-second slot already; a global rate
  // (never flooding a network) is the sender's to keep.
  virtual void SendWake(const Host& host,
                        std::function<void(cli::Result<void>)> done) = 0;
  // Calls `call` once after `ms`. Never at once inside After itself.
  virtual void After(std::int64_t ms, std::function<void()> call) = 0;
  // Probe `host` about every second for `for_ms`, or until it answers,
  // beside its usual probes; each answer comes in through
  // WakeService::OnProbe.
  virtual void ProbeOften(const Host& host, std::int64_t for_ms) = 0;
  // One line for standard error (the journal): audit lines, refusals.
  virtual void Log(std::string_view line) = 0;
};

}  // namespace qitong::wold

#endif  // QITONG_WOLD_CORE_BACKEND_H_
