// status's probers and scan's scanners as the one asker the ask loop
// (core/ask_loop.h) runs, and the system's clock.
#ifndef QITONG_CLI_SYS_ASKERS_H_
#define QITONG_CLI_SYS_ASKERS_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/core/ask_loop.h"
#include "cli/core/interface.h"
#include "cli/core/parse.h"
#include "cli/core/status_plan.h"
#include "cli/sys/probe.h"
#include "cli/sys/scan.h"
#include "cli/sys/thread_pool.h"
#include "wake/non_copyable.h"

namespace qitong::cli::sys {

class SystemClock final : public Clock {
 public:
  std::int64_t NowUs() const override;
};

class ProberAsker final : public Asker, private NonCopyable {
 public:
  explicit ProberAsker(Prober& prober);
  ~ProberAsker() override;

  // Targets whose names were not found yet (--wait): each of their turns
  // asks for the name again, in the background, instead of probing; once
  // found, `schedule` and `targets` get the address and probing begins.
  void LookUpLater(ProbeSchedule& schedule, std::vector<StatusTarget>& targets);

  AskSent Send(const ProbeRequest& request, std::uint32_t address) override;
  std::vector<AskAnswer> Wait(std::int64_t until_us) override;
  std::optional<std::string> Refusal() const override;

 private:
  void TakeFound();

  Prober& prober_;
  ProbeSchedule* schedule_ = nullptr;
  std::vector<StatusTarget>* targets_ = nullptr;
  std::shared_ptr<struct LaterLookups> later_;
  std::unique_ptr<ThreadPool> later_pool_;
};

// Each reply for an address asked, as it came, goes to `heard` (every
// one: two MACs for one address are both seen); the answer it makes is
// for the latest request to that address.
class ScannerAsker final : public Asker {
 public:
  using Heard = void (*)(void* context, std::uint32_t address,
                         const MacAddress& mac);
  // `addresses` sorted, as the schedule's targets.
  ScannerAsker(Scanner& scanner, const std::vector<std::uint32_t>& addresses,
               Heard heard, void* context);
  AskSent Send(const ProbeRequest& request, std::uint32_t address) override;
  std::vector<AskAnswer> Wait(std::int64_t until_us) override;
  std::optional<std::string> Refusal() const override;
  // The link is looked at now and then while waiting: down (no carrier)
  // or removed ends the asking, as the scanner's own errors do.
  void WatchLink(Interface link) { link_ = std::move(link); }
  bool LinkDown() const override;

 private:
  Scanner& scanner_;
  std::optional<Interface> link_;
  std::int64_t link_seen_us_ = 0;
  bool link_down_ = false;
  const std::vector<std::uint32_t>& addresses_;
  std::vector<std::uint32_t> sent_;  // per target: requests gone out
  Heard heard_;
  void* context_;
};

}  // namespace qitong::cli::sys

#endif  // QITONG_CLI_SYS_ASKERS_H_
