/*
 * Alternates sending and waiting until the schedule is finished and the linger has passed, the
 * watcher asks to stop, the asker refuses, or the link goes down. Each round advances the
 * schedule, sends what it allows, lets the watcher see the state, then waits until the next wake
 * and hands the answers back.
 */
#include "cli/core/ask_loop.h"

#include <algorithm>
#include <utility>

namespace qitong::cli {

AskOutcome RunAsking(ProbeSchedule& schedule, Asker& asker, const Clock& clock,
                     AskWatcher& watcher, const AskLoopSettings& settings) {
  // Set once, when the schedule is first finished, and never reset afterward.
  std::optional<std::int64_t> linger_until;
  for (;;) {
    if (watcher.Stop()) return {AskEnd::kStopped, ""};
    std::int64_t now = clock.NowUs();
    schedule.Advance(now);
    while (const std::optional<ProbeRequest> request = schedule.Next(now)) {
      const AskSent sent =
          asker.Send(*request, schedule.address(request->index));
      if (sent == AskSent::kLinkDown) return {AskEnd::kLinkDown, ""};
      // The schedule holds that request back busy_us, and this round sends nothing more.
      if (sent == AskSent::kBusy) {
        schedule.Busy(*request, now, settings.busy_us);
        break;
      }
      // Read again after each send, so that the next request is timed against the real time.
      now = clock.NowUs();
    }
    watcher.Round(schedule, now);
    if (schedule.finished()) {
      if (!linger_until) linger_until = now + settings.linger_us;
      if (now >= *linger_until) return {AskEnd::kDone, ""};
    }
    // A wake 1 s away with the default cap becomes a 200 ms wait, so Stop is checked again soon.
    const std::int64_t wake =
        std::min(linger_until ? *linger_until : schedule.WakeUs(),
                 now + settings.longest_wait_us);
    for (const AskAnswer& answer : asker.Wait(wake)) {
      if (answer.gave_up) {
        schedule.GiveUp(answer.request.index);
      } else {
        static_cast<void>(
            schedule.Answer(answer.request, answer.from, answer.at_us));
      }
    }
    if (std::optional<std::string> why = asker.Refusal()) {
      return {AskEnd::kRefused, std::move(*why)};
    }
    if (asker.LinkDown()) return {AskEnd::kLinkDown, ""};
  }
}

}  // namespace qitong::cli
