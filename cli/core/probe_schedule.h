// When status sends each request, and what the answers make of each
// target, with the clock handed in: the same schedule whether ICMP echo
// or TCP carries it, and a test runs it without a network.
#ifndef QITONG_CLI_CORE_PROBE_SCHEDULE_H_
#define QITONG_CLI_CORE_PROBE_SCHEDULE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "cli/core/echo.h"
#include "cli/core/options.h"

namespace qitong::cli {

struct ProbeSettings {
  // Requests unanswered within their try at once.
  int parallel = 64;
  // Between any two requests: the pace that keeps a network calm.
  std::int64_t pace_us = 1'000'000 / kDefaultStatusRate;
  // Requests per target; 0: one after another until the deadline (--wait).
  int tries = kStatusTries;
  // How long a request waits for its answer before the next one goes.
  std::int64_t try_us = std::int64_t{kStatusTryMs} * 1000;
  // From the start: every target not up by then is down.
  std::int64_t deadline_us = 0;
  // Where a target's next try goes in the queue. true: before the targets
  // not asked yet, so that a few slow hosts are settled soon. false: after
  // them, so that every target is asked once as soon as it can be, which
  // is better when the pace, not the wait for answers, takes the time.
  bool retries_first = true;
};

enum class TargetState { kOpen, kUp, kDown };

struct Verdict {
  TargetState state = TargetState::kOpen;
  std::int64_t rtt_us = 0;  // kUp: from the request answered to its answer
  std::uint32_t tries = 0;  // requests sent
};

class ProbeSchedule {
 public:
  // `addresses`: where each target's answers must come from.
  ProbeSchedule(std::vector<std::uint32_t> addresses, ProbeSettings settings,
                std::int64_t start_us);

  // The request to send now, when one is due: at most one a call, pace_us
  // apart, no more than `parallel` waiting for their answers. A request
  // that could not be sent is one that was not answered.
  std::optional<ProbeRequest> Next(std::int64_t now_us);
  // An answer to `request` from `from`: true when it makes its target up.
  // One from another address, to a request not made (or too old to be
  // remembered), or for a target judged already changes nothing: a late
  // answer does not undo "down".
  bool Answer(const ProbeRequest& request, std::uint32_t from,
              std::int64_t now_us);
  // The target is down, whatever its tries left: the system has said so
  // (its own resolution gave up, say). Nothing when judged already.
  void GiveUp(std::size_t index);
  // Requests whose try is over are retried, or judge their target down;
  // at the deadline every target not up is down.
  void Advance(std::int64_t now_us);
  // The request Next gave last did not go out: the system could not take
  // it (a full send buffer). It is first in line again, nothing goes
  // before `retry_us` from now, and the deadline moves as late, up to
  // twice its first length: an address is asked before it is judged.
  void Busy(const ProbeRequest& request, std::int64_t now_us,
            std::int64_t retry_us);
  // When Next or Advance next has something to do.
  std::int64_t WakeUs() const;

  // Where the target's answers must come from from now on: its name was
  // looked up only now.
  void SetAddress(std::size_t index, std::uint32_t address) {
    if (index < targets_.size()) targets_[index].address = address;
  }

  std::size_t size() const { return targets_.size(); }
  std::uint32_t address(std::size_t index) const {
    return targets_[index].address;
  }
  // Targets sent at least one request.
  std::size_t asked() const { return asked_; }

  bool finished() const { return judged_ == targets_.size(); }
  std::size_t up() const { return up_; }
  const Verdict& verdict(std::size_t index) const {
    return targets_[index].verdict;
  }

 private:
  // The last few requests of a target, for the round-trip time of an
  // answer that comes after its try is over.
  static constexpr std::size_t kRemembered = 4;
  struct Sent {
    std::uint32_t attempt = 0;
    std::int64_t at_us = 0;
  };
  struct Target {
    std::uint32_t address = 0;
    Verdict verdict;
    std::array<Sent, kRemembered> recent{};
    bool waiting = false;  // a request within its try
  };
  struct Window {
    std::size_t index = 0;
    std::uint32_t attempt = 0;
    std::int64_t end_us = 0;
  };

  void Judge(Target& target, TargetState state);

  ProbeSettings settings_;
  std::int64_t deadline_us_;
  std::int64_t latest_deadline_us_;
  std::vector<Target> targets_;
  // Targets to send to, in order; retries first (see ProbeSettings),
  // except with --wait, where every target gets its turn.
  std::deque<std::size_t> ready_;
  // Every try lasts try_us, so they end in the order they began.
  std::deque<Window> windows_;
  std::int64_t next_send_us_;
  int waiting_ = 0;
  std::size_t judged_ = 0;
  std::size_t up_ = 0;
  std::size_t asked_ = 0;
};

}  // namespace qitong::cli

#endif  // QITONG_CLI_CORE_PROBE_SCHEDULE_H_
