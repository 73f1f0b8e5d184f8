/*
 * Runs the status probe schedule as a clock-driven state machine. The caller calls Next to get
 * requests, Answer for replies, Busy when a send fails and Advance to end tries, and sleeps until
 * WakeUs. A target index moves from ready_ into windows_ when it is sent, and back into ready_ for
 * a retry, until Judge fixes it once as up or down. The counters waiting_, judged_, up_ and asked_
 * follow those moves.
 */
#include "cli/core/probe_schedule.h"

#include <algorithm>
#include <utility>

namespace qitong::cli {

// Only Busy pushes the deadline back, and never past twice its length from the start.
ProbeSchedule::ProbeSchedule(std::vector<std::uint32_t> addresses,
                             ProbeSettings settings, std::int64_t start_us)
    : settings_(settings),
      deadline_us_(start_us + settings.deadline_us),
      latest_deadline_us_(start_us + 2 * settings.deadline_us),
      next_send_us_(start_us) {
  targets_.resize(addresses.size());
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    targets_[i].address = addresses[i];
    // Every target starts in line, in input order.
    ready_.push_back(i);
  }
}

void ProbeSchedule::Judge(Target& target, TargetState state) {
  // Only the first verdict counts, so judged_ and up_ count each target once.
  if (target.verdict.state != TargetState::kOpen) return;
  target.verdict.state = state;
  ++judged_;
  if (state == TargetState::kUp) ++up_;
}

std::optional<ProbeRequest> ProbeSchedule::Next(std::int64_t now_us) {
  // Past the deadline no request starts, even for open targets; Advance then judges them down.
  if (finished() || now_us >= deadline_us_ || now_us < next_send_us_ ||
      waiting_ >= settings_.parallel) {
    return std::nullopt;
  }
  while (!ready_.empty()) {
    const std::size_t index = ready_.front();
    ready_.pop_front();
    Target& target = targets_[index];
    // Answered late while it stood in line for another try.
    if (target.verdict.state != TargetState::kOpen) continue;
    // Attempts are numbered 0, 1, 2 and so on, and asked_ counts a target at its first attempt.
    const std::uint32_t attempt = target.verdict.tries++;
    if (attempt == 0) ++asked_;
    // recent is a ring of four: attempt 5 overwrites slot 1, which held attempt 1, and Answer
    // checks the stored attempt to tell them apart.
    target.recent[attempt % kRemembered] = {attempt, now_us};
    target.waiting = true;
    ++waiting_;
    windows_.push_back({index, attempt, now_us + settings_.try_us});
    // The pace from when this request was due, so that a late wake-up
    // does not slow every later request; never a burst to catch up.
    next_send_us_ = std::max(next_send_us_ + settings_.pace_us, now_us);
    // With a 10 ms pace, a request due at 100 ms but sent at 103 ms sets the next send to 110 ms;
    // one sent at 125 ms sets it to 125 ms, not 110.
    return ProbeRequest{index, attempt};
  }
  return std::nullopt;
}

bool ProbeSchedule::Answer(const ProbeRequest& request, std::uint32_t from,
                           std::int64_t now_us) {
  if (request.index >= targets_.size()) return false;
  Target& target = targets_[request.index];
  // An attempt of tries or more names a request that was never sent.
  if (target.verdict.state != TargetState::kOpen || from != target.address ||
      request.attempt >= target.verdict.tries) {
    return false;
  }
  const Sent& sent = target.recent[request.attempt % kRemembered];
  if (sent.attempt != request.attempt) return false;
  // The result is clamped to 0 in case the clock handed in goes backwards.
  target.verdict.rtt_us = std::max<std::int64_t>(now_us - sent.at_us, 0);
  // waiting is still set only while the try is open; when the answer comes late, Advance has
  // already uncounted it.
  if (target.waiting) {
    target.waiting = false;
    --waiting_;
  }
  Judge(target, TargetState::kUp);
  return true;
}

void ProbeSchedule::GiveUp(std::size_t index) {
  if (index >= targets_.size()) return;
  Target& target = targets_[index];
  if (target.waiting) {
    target.waiting = false;
    --waiting_;
  }
  Judge(target, TargetState::kDown);
}

void ProbeSchedule::Busy(const ProbeRequest& request, std::int64_t now_us,
                         std::int64_t retry_us) {
  // Only the request Next just handed out can be undone, since its window is still the last one in
  // windows_.
  if (windows_.empty() || windows_.back().index != request.index ||
      windows_.back().attempt != request.attempt) {
    return;
  }
  windows_.pop_back();
  Target& target = targets_[request.index];
  // This undoes Next: the try is not counted, and a target with no attempts left leaves asked_
  // again.
  --target.verdict.tries;
  if (target.verdict.tries == 0) --asked_;
  if (target.waiting) {
    target.waiting = false;
    --waiting_;
  }
  // The target goes to the front of the line, so it is sent next whatever retries_first says.
  ready_.push_front(request.index);
  next_send_us_ = now_us + retry_us;
  // With a 5 s deadline and 50 ms retries, each Busy adds 50 ms, up to 10 s from the start.
  deadline_us_ = std::min(deadline_us_ + retry_us, latest_deadline_us_);
}

void ProbeSchedule::Advance(std::int64_t now_us) {
  // Windows end in the order they were sent, so checking the front is enough.
  while (!windows_.empty() && windows_.front().end_us <= now_us) {
    const Window window = windows_.front();
    windows_.pop_front();
    Target& target = targets_[window.index];
    // Answered within its try, or a later try of it is under way.
    if (!target.waiting || target.verdict.tries != window.attempt + 1) {
      continue;
    }
    target.waiting = false;
    --waiting_;
    if (target.verdict.state != TargetState::kOpen) continue;
    // With tries 0 (--wait), a target is asked again until the deadline, always at the back of the
    // line.
    if (settings_.tries == 0) {
      ready_.push_back(window.index);
    } else if (target.verdict.tries <
               static_cast<std::uint32_t>(settings_.tries)) {
      if (settings_.retries_first) {
        ready_.push_front(window.index);
      } else {
        ready_.push_back(window.index);
      }
    } else {
      // Once its tries are used up, the target is down now rather than at the deadline.
      Judge(target, TargetState::kDown);
    }
  }
  if (now_us >= deadline_us_) {
    // Judge skips targets already up or down, so only the open ones become down, and finished() is
    // then true.
    for (Target& target : targets_) Judge(target, TargetState::kDown);
  }
}

std::int64_t ProbeSchedule::WakeUs() const {
  std::int64_t wake = deadline_us_;
  if (!windows_.empty()) wake = std::min(wake, windows_.front().end_us);
  // The send time counts only when a request could go; otherwise waking for it would find Next
  // returning nothing.
  if (!ready_.empty() && waiting_ < settings_.parallel) {
    wake = std::min(wake, next_send_us_);
  }
  return wake;
}

}  // namespace qitong::cli
