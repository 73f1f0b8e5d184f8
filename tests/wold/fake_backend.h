// A Backend for the service's tables: a clock the test moves, sends and
// probes recorded, timers fired as the clock passes them, the log kept.
#ifndef QITONG_TESTS_WOLD_FAKE_BACKEND_H_
#define QITONG_TESTS_WOLD_FAKE_BACKEND_H_

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "wold/core/backend.h"

namespace qitong::wold {

class FakeBackend : public Backend {
 public:
  struct Probe {
    std::string name;
    std::int64_t for_ms;
  };

  std::int64_t NowMs() override { return now_ms; }
  std::int64_t WallMs() override { return wall_base_ms + now_ms; }
  void SendWake(const Host& host,
                std::function<void(cli::Result<void>)> done) override {
    sent.push_back(host.name);
    destinations.push_back(host.Destination());
    pending.push_back(std::move(done));
    if (!hold_sends) Complete();
  }
  void After(std::int64_t ms, std::function<void()> call) override {
    timers.push_back({now_ms + ms, std::move(call)});
  }
  void ProbeOften(const Host& host, std::int64_t for_ms) override {
    probes.push_back({host.name, for_ms});
  }
  void Log(std::string_view line) override { log.emplace_back(line); }

  // Every held send completes, as it went or as `failure` says.
  void Complete() {
    std::vector<std::function<void(cli::Result<void>)>> now;
    now.swap(pending);
    for (auto& done : now) {
      if (failure.empty()) {
        done({});
      } else {
        done(cli::Fail(failure));
      }
    }
  }
  // Moves the clock on, firing each timer as its time comes.
  void Advance(std::int64_t ms) {
    const std::int64_t until = now_ms + ms;
    for (;;) {
      auto next = std::min_element(
          timers.begin(), timers.end(),
          [](const auto& a, const auto& b) { return a.first < b.first; });
      if (next == timers.end() || next->first > until) break;
      now_ms = std::max(now_ms, next->first);
      auto call = std::move(next->second);
      timers.erase(next);
      call();
    }
    now_ms = until;
  }
  std::string Logged() const {
    std::string all;
    for (const std::string& line : log) all += line + "\n";
    return all;
  }

  std::int64_t now_ms = 1'000'000;
  std::int64_t wall_base_ms = 1'797'000'000'000;
  bool hold_sends = false;
  std::string failure;
  std::vector<std::string> sent;
  std::vector<std::string> destinations;
  std::vector<Probe> probes;
  std::vector<std::string> log;
  std::vector<std::function<void(cli::Result<void>)>> pending;
  std::vector<std::pair<std::int64_t, std::function<void()>>> timers;
};

}  // namespace qitong::wold

#endif  // QITONG_TESTS_WOLD_FAKE_BACKEND_H_
