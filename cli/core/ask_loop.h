// The one loop status and scan ask by: requests go out as the schedule
// (core/probe_schedule.h) allows, answers are handed to it, and the
// command watches each round. The asker and the clock are handed in, so
// that a test runs the loop without a network or a real clock.
#ifndef QITONG_CLI_CORE_ASK_LOOP_H_
#define QITONG_CLI_CORE_ASK_LOOP_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/core/echo.h"
#include "cli/core/probe_schedule.h"

namespace qitong::cli {

struct AskAnswer {
  ProbeRequest request;
  std::uint32_t from = 0;  // the address that answered
  std::int64_t at_us = 0;  // the clock's time when it was read
  // The system's own resolution of the target failed: it is down.
  bool gave_up = false;
};

enum class AskSent {
  kOut,       // gone, or lost on the way: a try without an answer
  kBusy,      // the system cannot take it now: it goes again later
  kLinkDown,  // the interface is down or gone: nothing more goes out
};

class Asker {
 public:
  virtual ~Asker() = default;
  virtual AskSent Send(const ProbeRequest& request, std::uint32_t address) = 0;
  // The answers that came, as soon as there is one, or none at `until_us`.
  virtual std::vector<AskAnswer> Wait(std::int64_t until_us) = 0;
  // Why no request can be answered at all, once the system has said so.
  virtual std::optional<std::string> Refusal() const { return std::nullopt; }
  // The interface went down or away while waiting.
  virtual bool LinkDown() const { return false; }
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::int64_t NowUs() const = 0;
};

// What the command does between rounds: print what is judged, show
// progress, say when to stop (an interrupt).
class AskWatcher {
 public:
  virtual ~AskWatcher() = default;
  virtual void Round(const ProbeSchedule& schedule, std::int64_t now_us) {
    static_cast<void>(schedule);
    static_cast<void>(now_us);
  }
  virtual bool Stop() { return false; }
};

struct AskLoopSettings {
  // After the last target is judged, answers are still taken this long
  // (a second MAC for one address, say).
  std::int64_t linger_us = 0;
  // After a request the system could not take, the next goes this late.
  std::int64_t busy_us = 10'000;
  // No wait is longer: a stop is seen this soon.
  std::int64_t longest_wait_us = 200'000;
};

enum class AskEnd { kDone, kRefused, kStopped, kLinkDown };

struct AskOutcome {
  AskEnd end = AskEnd::kDone;
  std::string why;  // kRefused: the asker's line
};

AskOutcome RunAsking(ProbeSchedule& schedule, Asker& asker, const Clock& clock,
                     AskWatcher& watcher, const AskLoopSettings& settings);

}  // namespace qitong::cli

#endif  // QITONG_CLI_CORE_ASK_LOOP_H_
