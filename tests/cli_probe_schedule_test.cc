// status's and scan's schedule run on a made-up clock with made-up
// answers: when each request goes, and what each target is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/core/probe_schedule.h"

namespace qitong::cli {
namespace {

// An answer the made-up network gives: to `attempt` of `index`, `delay_us`
// after that request went, from the target's address unless `stranger`.
struct MadeUpAnswer {
  std::size_t index;
  std::uint32_t attempt;
  std::int64_t delay_us;
  bool stranger = false;
};

// The record of one simulated run, compared whole against each case's expected requests, verdicts
// and end time.
struct Schedule {
  std::string sent;  // "index.attempt@ms ..."
  // One verdict per target index, read once the run has ended, in index order.
  std::vector<Verdict> verdicts;
  // The simulated clock when the loop stopped, in microseconds. This is the moment the schedule
  // reported finished, or the moment the step cap ran out.
  std::int64_t end_us = 0;
};

// Runs a ProbeSchedule against a simulated clock. The clock jumps straight from one event to the
// next: the schedule's own wake time, or the arrival of a made-up answer. Each request handed out
// is logged, and any answer listed for it is queued for later delivery. No real time passes, so
// seconds of retries cost nothing.
Schedule Simulate(std::size_t count, const ProbeSettings& settings,
                  const std::vector<MadeUpAnswer>& replies) {
  std::vector<std::uint32_t> addresses;
  for (std::size_t i = 0; i < count; ++i) {
    // Consecutive addresses, one per target index, so an answer's source can be checked against
    // its own target's address.
    addresses.push_back(0xC0000210 + static_cast<std::uint32_t>(i));
  }
  // Start time 0: every time in the run, and each @ms in `sent`, counts from it.
  ProbeSchedule schedule(addresses, settings, 0);
  struct Due {
    std::int64_t at_us;
    ProbeRequest request;
    // The source address the answer will carry. It differs from the target's by 100 when the
    // answer comes from a stranger.
    std::uint32_t from;
  };
  std::vector<Due> due;
  Schedule run;
  std::int64_t now = 0;
  // A step cap, so a schedule that never finishes ends the test instead of hanging it.
  for (int steps = 0; steps < 100000; ++steps) {
    // Advance is called before Next at each wake, so whatever the schedule does with the new time
    // happens before any request is asked for.
    schedule.Advance(now);
    // Every request the schedule will give at this moment is taken before the clock moves on.
    while (const std::optional<ProbeRequest> request = schedule.Next(now)) {
      run.sent += std::to_string(request->index) + "." +
                  std::to_string(request->attempt) + "@" +
                  std::to_string(now / 1000) + " ";
      // An answer is tied to one request by index and attempt, so an answer listed for an attempt
      // that is never sent is never delivered.
      for (const MadeUpAnswer& reply : replies) {
        if (reply.index == request->index &&
            reply.attempt == request->attempt) {
          due.push_back(
              {now + reply.delay_us, *request,
               addresses[reply.index] + (reply.stranger ? 100u : 0u)});
        }
      }
    }
    // Checked after sending and before delivering, so answers still pending once the schedule has
    // finished are never delivered. That is why the answer after the last try leaves the target
    // down at 2000 ms.
    if (schedule.finished()) break;
    // The next wake is whichever comes first: the schedule's own wake time or the earliest pending
    // answer.
    std::int64_t next = schedule.WakeUs();
    for (const Due& d : due) next = std::min(next, d.at_us);
    EXPECT_GE(next, now) << "the schedule asks to wake in the past";
    // Never moves backwards, even when the expectation above fails, so the run can still end.
    now = std::max(next, now);
    // Delivers every answer due by now, in the order queued. erase returns the following element,
    // so none is skipped.
    for (auto it = due.begin(); it != due.end();) {
      if (it->at_us <= now) {
        schedule.Answer(it->request, it->from, now);
        it = due.erase(it);
      } else {
        ++it;
      }
    }
  }
  run.end_us = now;
  for (std::size_t i = 0; i < count; ++i) {
    run.verdicts.push_back(schedule.verdict(i));
  }
  return run;
}

// Builds settings from milliseconds, with every try lasting one second so expected send times fall
// on whole seconds. For example, a 10 ms pace becomes pace_us 10000.
ProbeSettings Settings(int parallel, std::int64_t pace_ms, int tries,
                       std::int64_t deadline_ms) {
  ProbeSettings settings;
  settings.parallel = parallel;
  settings.pace_us = pace_ms * 1000;
  settings.tries = tries;
  settings.try_us = 1'000'000;
  settings.deadline_us = deadline_ms * 1000;
  return settings;
}

// Turns off retries_first, so a retry waits behind every target not yet asked once.
ProbeSettings AskedOnceFirst(ProbeSettings settings) {
  settings.retries_first = false;
  return settings;
}

// Verdicts as text: up shows its round trip and its tries, down shows its tries, and any other
// state reads open.
std::string Shown(const std::vector<Verdict>& verdicts) {
  std::string text;
  for (const Verdict& v : verdicts) {
    text += v.state == TargetState::kUp
                ? "up(" + std::to_string(v.rtt_us) + "us," +
                      std::to_string(v.tries) + ") "
            : v.state == TargetState::kDown
                ? "down(" + std::to_string(v.tries) + ") "
                : "open ";
  }
  return text;
}

TEST(ProbeScheduleTest, EachSituationToItsRequestsAndVerdicts) {
  // 64 in parallel, a 10 ms pace, two one-second tries and a 60 s deadline. With no answer, the
  // target is tried at 0 and 1000 ms and judged down when the second try ends at 2000 ms.
  const ProbeSettings two_tries = Settings(64, 10, 2, 60000);
  const struct {
    const char* what;
    std::size_t count;
    ProbeSettings settings;
    std::vector<MadeUpAnswer> replies;
    // Trace for a 600 ms pace: 0.0@0, then 1.0@600. At 1200 both the retry of 0 (due since 1000)
    // and target 2 are waiting, and the retry goes first. Then 1.1@1800, 2.0@2400, and 2.1@3400,
    // one second after 2.0.
    std::string sent;
    // An up time is counted from the first request even when a later try was sent, so an answer to
    // try 0 at 1.5 s gives up(1500000us,2). Under a deadline, a target never asked is down(0).
    std::string verdicts;
    // The end in whole ms. An answer 2000 µs after the retry at 1000 ms ends the run at 1002. With
    // tries 0 and a 3500 ms deadline, tries go at 0, 1000, 2000 and 3000, and the run ends at the
    // deadline.
    std::int64_t end_ms;
  } cases[] = {
      {"an answer to the first request",
       1,
       two_tries,
       {{0, 0, 400}},
       "0.0@0 ",
       "up(400us,1) ",
       0},
      {"no answer: two tries a second apart, then down",
       1,
       two_tries,
       {},
       "0.0@0 0.1@1000 ",
       "down(2) ",
       2000},
      {"an answer to the second try",
       1,
       two_tries,
       {{0, 1, 2000}},
       "0.0@0 0.1@1000 ",
       "up(2000us,2) ",
       1002},
      {"a late answer to the first: up, timed from the first",
       1,
       two_tries,
       {{0, 0, 1'500'000}},
       "0.0@0 0.1@1000 ",
       "up(1500000us,2) ",
       1500},
      {"an answer after the last try is over does not undo down",
       1,
       two_tries,
       {{0, 1, 1'500'000}},
       "0.0@0 0.1@1000 ",
       "down(2) ",
       2000},
      {"an answer from another address is none",
       1,
       two_tries,
       {{0, 0, 100, true}},
       "0.0@0 0.1@1000 ",
       "down(2) ",
       2000},
      {"requests are paced, whatever the answers",
       3,
       two_tries,
       {{0, 0, 100}, {1, 0, 100}, {2, 0, 100}},
       "0.0@0 1.0@10 2.0@20 ",
       "up(100us,1) up(100us,1) up(100us,1) ",
       20},
      {"at most --parallel wait: a retry goes before the next target",
       2,
       Settings(1, 10, 2, 60000),
       {},
       "0.0@0 0.1@1000 1.0@2000 1.1@3000 ",
       "down(2) down(2) ",
       4000},
      {"a retry goes before a target not yet asked",
       3,
       Settings(64, 600, 2, 60000),
       {},
       "0.0@0 1.0@600 0.1@1200 1.1@1800 2.0@2400 2.1@3400 ",
       "down(2) down(2) down(2) ",
       4400},
      {"or after it, where everyone is to be asked once soonest",
       3,
       AskedOnceFirst(Settings(64, 600, 2, 60000)),
       {},
       "0.0@0 1.0@600 2.0@1200 0.1@1800 1.1@2400 2.1@3000 ",
       "down(2) down(2) down(2) ",
       4000},
      {"an answer frees its place at once",
       2,
       Settings(1, 10, 2, 60000),
       {{0, 0, 5000}, {1, 0, 5000}},
       "0.0@0 1.0@10 ",
       "up(5000us,1) up(5000us,1) ",
       15},
      {"the deadline judges what is open",
       2,
       Settings(1, 10, 2, 1500),
       {},
       "0.0@0 0.1@1000 ",
       "down(2) down(0) ",
       1500},
      {"--wait: a try a second until the deadline",
       1,
       Settings(64, 10, 0, 3500),
       {},
       "0.0@0 0.1@1000 0.2@2000 0.3@3000 ",
       "down(4) ",
       3500},
      {"--wait: up at the try that is answered",
       1,
       Settings(64, 10, 0, 60000),
       {{0, 2, 300}},
       "0.0@0 0.1@1000 0.2@2000 ",
       "up(300us,3) ",
       2000},
      {"--wait: every target has its turn",
       2,
       Settings(1, 10, 0, 3500),
       {},
       "0.0@0 1.0@1000 0.1@2000 1.1@3000 ",
       "down(2) down(2) ",
       3500},
  };
  for (const auto& c : cases) {
    const Schedule run = Simulate(c.count, c.settings, c.replies);
    EXPECT_EQ(run.sent, c.sent) << c.what;
    EXPECT_EQ(Shown(run.verdicts), c.verdicts) << c.what;
    // Integer division drops the sub-millisecond part, so paced answers landing at 20.1 ms compare
    // as 20.
    EXPECT_EQ(run.end_us / 1000, c.end_ms) << c.what;
  }
}

TEST(ProbeScheduleTest, AnswersToRequestsNotMadeChangeNothing) {
  // Zero pace: only an answer matching a request actually sent counts, and only the first time it
  // comes.
  ProbeSchedule schedule({0xC000020A, 0xC000020B}, Settings(64, 0, 2, 60000),
                         0);
  // Only target 0 is taken, so target 1 stays unasked, which is why finished is still false at the
  // end.
  ASSERT_EQ(schedule.Next(0), (ProbeRequest{0, 0}));
  EXPECT_FALSE(schedule.Answer({0, 1}, 0xC000020A, 10));  // not sent yet
  EXPECT_FALSE(schedule.Answer({1, 0}, 0xC000020B, 10));  // nor this
  EXPECT_FALSE(schedule.Answer({7, 0}, 0xC000020A, 10));  // no such target
  EXPECT_TRUE(schedule.Answer({0, 0}, 0xC000020A, 10));
  EXPECT_FALSE(schedule.Answer({0, 0}, 0xC000020A, 20));  // once is enough
  EXPECT_EQ(schedule.up(), 1u);
  EXPECT_FALSE(schedule.finished());
}

// The system's own word that a target is down (scan's kernel resolution
// gave up): judged at once, its place in the pool freed for the next.
TEST(ProbeScheduleTest, GivingUpJudgesDownAndFreesItsPlace) {
  // One place in parallel and three tries. Zero pace lets target 1 go as soon as its place is
  // free.
  ProbeSchedule schedule({0xC000020A, 0xC000020B}, Settings(1, 0, 3, 60000), 0);
  ASSERT_EQ(schedule.Next(0), (ProbeRequest{0, 0}));
  EXPECT_EQ(schedule.Next(0), std::nullopt);  // the one place is taken
  schedule.GiveUp(0);
  EXPECT_EQ(schedule.verdict(0).state, TargetState::kDown);
  // At 5 µs, well inside target 0's one-second try, so the place was freed by GiveUp and not by a
  // timeout.
  EXPECT_EQ(schedule.Next(5), (ProbeRequest{1, 0}));
  EXPECT_FALSE(schedule.Answer({0, 0}, 0xC000020A, 10));  // too late
  schedule.GiveUp(0);  // judged already: nothing
  schedule.GiveUp(9);  // no such target
  EXPECT_TRUE(schedule.Answer({1, 0}, 0xC000020B, 10));
  EXPECT_TRUE(schedule.finished());
  EXPECT_EQ(schedule.up(), 1u);
}

}  // namespace
}  // namespace qitong::cli
