// The ask loop status and scan share, run with a made-up asker on a
// made-up clock: what goes out when, what the answers make of each
// target, and how the loop ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/core/ask_loop.h"

namespace qitong::cli {
namespace {

class FakeClock final : public Clock {
 public:
  std::int64_t NowUs() const override { return now; }
  std::int64_t now = 0;
};

// How one address behaves.
struct Peer {
  // The try (0, 1, ...) it answers, and how long after the request.
  std::optional<std::uint32_t> answers_try;
  std::int64_t after_us = 1'000;
  bool gives_up = false;  // the system's resolution fails at once
};

struct Sent {
  std::int64_t at_us;
  std::size_t index;
  std::uint32_t attempt;
};

class FakeAsker final : public Asker {
 public:
  FakeAsker(FakeClock& clock, std::map<std::uint32_t, Peer> peers)
      : clock_(clock), peers_(std::move(peers)) {}

  AskSent Send(const ProbeRequest& request, std::uint32_t address) override {
    if (link_down_after && sent.size() >= *link_down_after) {
      return AskSent::kLinkDown;
    }
    if (clock_.now < busy_until_us) {
      ++busy;
      return AskSent::kBusy;
    }
    sent.push_back({clock_.now, request.index, request.attempt});
    const Peer& peer = peers_[address];
    if (peer.gives_up) {
      due_.push_back({clock_.now, {request, address, clock_.now, true}});
    } else if (peer.answers_try && *peer.answers_try == request.attempt) {
      const std::int64_t at = clock_.now + peer.after_us;
      due_.push_back({at, {request, address, at, false}});
      // A second, duplicate answer from a chatty host.
      due_.push_back({at + 1, {request, address, at + 1, false}});
    }
    return AskSent::kOut;
  }

  std::vector<AskAnswer> Wait(std::int64_t until_us) override {
    ++waits;
    longest_wait_us = std::max(longest_wait_us, until_us - clock_.now);
    std::int64_t first = until_us;
    for (const auto& [at, answer] : due_) first = std::min(first, at);
    clock_.now = std::max(clock_.now, first);
    std::vector<AskAnswer> answers;
    std::erase_if(due_, [&](const auto& due) {
      if (due.first > clock_.now) return false;
      answers.push_back(due.second);
      return true;
    });
    if (refuse_after_waits && waits >= *refuse_after_waits) refused = true;
    return answers;
  }

  std::optional<std::string> Refusal() const override {
    if (!refused) return std::nullopt;
    return std::string("no way to ask");
  }

  std::vector<Sent> sent;
  int busy = 0;
  int waits = 0;
  std::int64_t longest_wait_us = 0;
  std::int64_t busy_until_us = 0;
  std::optional<std::size_t> link_down_after;
  std::optional<int> refuse_after_waits;
  bool refused = false;

 private:
  FakeClock& clock_;
  std::map<std::uint32_t, Peer> peers_;
  std::vector<std::pair<std::int64_t, AskAnswer>> due_;
};

class StopAfter final : public AskWatcher {
 public:
  explicit StopAfter(std::optional<int> rounds) : rounds_(rounds) {}
  void Round(const ProbeSchedule&, std::int64_t) override { ++seen; }
  bool Stop() override { return rounds_ && seen >= *rounds_; }
  int seen = 0;

 private:
  std::optional<int> rounds_;
};

ProbeSettings Settings(int tries, std::int64_t deadline_us) {
  ProbeSettings settings;
  settings.parallel = 2;
  settings.pace_us = 10'000;
  settings.tries = tries;
  settings.try_us = 100'000;
  settings.deadline_us = deadline_us;
  return settings;
}

constexpr std::uint32_t kA = 0x0A000001;
constexpr std::uint32_t kB = 0x0A000002;
constexpr std::uint32_t kC = 0x0A000003;

struct Case {
  const char* what;
  std::map<std::uint32_t, Peer> peers;
  int tries;
  std::int64_t deadline_us;
  std::int64_t busy_until_us;
  std::vector<TargetState> states;  // kA, kB, kC
  std::vector<std::uint32_t> tries_sent;
  // The clock at the end: linger and deadline included.
  std::int64_t ends_at_us;
};

TEST(AskLoopTest, RequestsAndAnswersJudgeEachTarget) {
  const Case cases[] = {
      {"first try answered, retried into an answer, never answered",
       {{kA, {0, 5'000}}, {kB, {1, 5'000}}, {kC, {}}},
       3,
       10'000'000,
       0,
       {TargetState::kUp, TargetState::kUp, TargetState::kDown},
       {1, 2, 3},
       // Two at once: kC's tries go at 20, 120 and 220 ms; the last ends
       // 100 ms later, then the linger.
       320'000 + 50'000},
      {"the system's resolution gives up: down at once, not retried",
       {{kA, {std::nullopt, 0, true}},
        {kB, {0}},
        {kC, {std::nullopt, 0, true}}},
       3,
       10'000'000,
       0,
       {TargetState::kDown, TargetState::kUp, TargetState::kDown},
       {1, 1, 1},
       20'000 + 50'000},  // kC gives up as it is asked
      {"the deadline judges what is still open",
       {{kA, {0}}, {kB, {}}, {kC, {}}},
       0,
       300'000,
       0,
       {TargetState::kUp, TargetState::kDown, TargetState::kDown},
       {1, 3, 3},
       300'000 + 50'000},
      // A full send buffer for 150 ms, against a deadline of 200 ms: each
      // request waits its turn, the deadline moves, all are asked.
      {"a busy system delays the requests and the deadline",
       {{kA, {0}}, {kB, {}}, {kC, {0}}},
       1,
       200'000,
       150'000,
       {TargetState::kUp, TargetState::kDown, TargetState::kUp},
       {1, 1, 1},
       // Asked at 150, 160 and (once kA answered) 170 ms; kB's try ends
       // at 260 ms.
       260'000 + 50'000},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    FakeClock clock;
    FakeAsker asker(clock, test.peers);
    asker.busy_until_us = test.busy_until_us;
    ProbeSchedule schedule({kA, kB, kC}, Settings(test.tries, test.deadline_us),
                           0);
    StopAfter watcher(std::nullopt);
    AskLoopSettings loop;
    loop.linger_us = 50'000;
    const AskOutcome outcome = RunAsking(schedule, asker, clock, watcher, loop);
    EXPECT_EQ(outcome.end, AskEnd::kDone);
    ASSERT_TRUE(schedule.finished());
    for (std::size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(schedule.verdict(i).state, test.states[i]);
      EXPECT_EQ(schedule.verdict(i).tries, test.tries_sent[i]);
      const auto went =
          std::count_if(asker.sent.begin(), asker.sent.end(),
                        [&](const Sent& sent) { return sent.index == i; });
      // Only what went out is counted as a try.
      EXPECT_EQ(static_cast<std::uint32_t>(went), test.tries_sent[i]);
    }
    EXPECT_EQ(schedule.asked(), 3U);
    EXPECT_EQ(clock.now, test.ends_at_us);
    EXPECT_EQ(asker.busy > 0, test.busy_until_us > 0);
    // Never two requests closer than the pace.
    for (std::size_t i = 1; i < asker.sent.size(); ++i) {
      EXPECT_GE(asker.sent[i].at_us - asker.sent[i - 1].at_us, 10'000);
    }
    // Never more than `parallel` waiting: with two, the third request
    // goes only once one of the first two is settled.
    EXPECT_LE(asker.longest_wait_us, loop.longest_wait_us);
  }
}

TEST(AskLoopTest, ABusySystemMovesTheDeadlineOnlySoFar) {
  // Busy for good: the deadline moves to twice its length, then every
  // target is judged, and the unasked are told apart by their tries.
  FakeClock clock;
  FakeAsker asker(clock, {{kA, {0}}, {kB, {0}}, {kC, {0}}});
  asker.busy_until_us = 1'000'000'000;
  ProbeSchedule schedule({kA, kB, kC}, Settings(1, 200'000), 0);
  StopAfter watcher(std::nullopt);
  const AskOutcome outcome =
      RunAsking(schedule, asker, clock, watcher, AskLoopSettings{});
  EXPECT_EQ(outcome.end, AskEnd::kDone);
  EXPECT_EQ(clock.now, 400'000);
  EXPECT_EQ(schedule.asked(), 0U);
  EXPECT_TRUE(asker.sent.empty());
}

TEST(AskLoopTest, EndsEarlyWhenTheSystemRefusesTheLinkGoesOrTheUserStops) {
  struct Ending {
    const char* what;
    std::optional<int> refuse_after_waits;
    std::optional<std::size_t> link_down_after;
    std::optional<int> stop_after_rounds;
    AskEnd end;
    std::size_t sent;
  };
  const Ending endings[] = {
      {"refused", 2, std::nullopt, std::nullopt, AskEnd::kRefused, 2},
      {"link down", std::nullopt, 1, std::nullopt, AskEnd::kLinkDown, 1},
      {"stopped", std::nullopt, std::nullopt, 2, AskEnd::kStopped, 2},
  };
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.what);
    FakeClock clock;
    FakeAsker asker(clock, {});
    asker.refuse_after_waits = ending.refuse_after_waits;
    asker.link_down_after = ending.link_down_after;
    ProbeSchedule schedule({kA, kB, kC}, Settings(3, 10'000'000), 0);
    StopAfter watcher(ending.stop_after_rounds);
    const AskOutcome outcome =
        RunAsking(schedule, asker, clock, watcher, AskLoopSettings{});
    EXPECT_EQ(outcome.end, ending.end);
    EXPECT_EQ(outcome.why,
              ending.end == AskEnd::kRefused ? "no way to ask" : "");
    EXPECT_EQ(asker.sent.size(), ending.sent);
    EXPECT_FALSE(schedule.finished());
  }
}

}  // namespace
}  // namespace qitong::cli
