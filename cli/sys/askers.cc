#include "cli/sys/askers.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "cli/sys/clock.h"
#include "cli/sys/interfaces.h"
#include "cli/sys/names.h"

namespace qitong::cli::sys {

std::int64_t SystemClock::NowUs() const { return sys::NowUs(); }

// Names looked up at once: a dead DNS server holds them all, but no
// more; none waits in the pool's queue.
constexpr std::size_t kMostLaterLookups = 16;

// Shared with the lookups, which may outlive the asker.
struct LaterLookups {
  std::mutex mutex;
  std::vector<bool> asking;  // per target: a lookup under way
  std::size_t under_way = 0;
  std::vector<std::pair<std::size_t, std::uint32_t>> found;
};

ProberAsker::ProberAsker(Prober& prober)
    : prober_(prober),
      later_(std::make_shared<LaterLookups>()),
      later_pool_(std::make_unique<ThreadPool>(kMostLaterLookups)) {}

ProberAsker::~ProberAsker() = default;

void ProberAsker::LookUpLater(ProbeSchedule& schedule,
                              std::vector<StatusTarget>& targets) {
  schedule_ = &schedule;
  targets_ = &targets;
  const std::lock_guard lock(later_->mutex);
  later_->asking.assign(targets.size(), false);
}

void ProberAsker::TakeFound() {
  if (targets_ == nullptr) return;
  std::vector<std::pair<std::size_t, std::uint32_t>> found;
  {
    const std::lock_guard lock(later_->mutex);
    found.swap(later_->found);
  }
  for (const auto& [index, address] : found) {
    (*targets_)[index].address = address;
    (*targets_)[index].found = true;
    schedule_->SetAddress(index, address);
  }
}

AskSent ProberAsker::Send(const ProbeRequest& request, std::uint32_t address) {
  if (targets_ != nullptr && !(*targets_)[request.index].found) {
    // Its turn, as a try without an answer: the name is asked for once
    // more unless the last lookup is still under way.
    {
      const std::lock_guard lock(later_->mutex);
      if (later_->asking[request.index] ||
          later_->under_way >= kMostLaterLookups) {
        return AskSent::kOut;
      }
      later_->asking[request.index] = true;
      ++later_->under_way;
    }
    const bool queued =
        later_pool_->Run([later = later_, index = request.index,
                          host = (*targets_)[request.index].host] {
          const Result<std::uint32_t> found = ResolveIpv4(host);
          const std::lock_guard lock(later->mutex);
          later->asking[index] = false;
          --later->under_way;
          if (found) later->found.emplace_back(index, *found);
        });
    if (!queued) {
      const std::lock_guard lock(later_->mutex);
      later_->asking[request.index] = false;  // again at its next turn
      --later_->under_way;
    }
    return AskSent::kOut;
  }
  return prober_.Send(request, address);
}

std::vector<AskAnswer> ProberAsker::Wait(std::int64_t until_us) {
  TakeFound();
  return prober_.Wait(until_us);
}

std::optional<std::string> ProberAsker::Refusal() const {
  return prober_.Refusal();
}

ScannerAsker::ScannerAsker(Scanner& scanner,
                           const std::vector<std::uint32_t>& addresses,
                           Heard heard, void* context)
    : scanner_(scanner),
      addresses_(addresses),
      sent_(addresses.size(), 0),
      heard_(heard),
      context_(context) {}

AskSent ScannerAsker::Send(const ProbeRequest& request, std::uint32_t address) {
  const AskSent sent = scanner_.Ask(address);
  if (sent == AskSent::kOut) sent_[request.index] = request.attempt + 1;
  return sent;
}

std::vector<AskAnswer> ScannerAsker::Wait(std::int64_t until_us) {
  std::vector<AskAnswer> answers;
  // An ioctl a tenth of a second: soon enough, and no cost to the pace.
  if (link_ && NowUs() - link_seen_us_ >= 100'000) {
    link_seen_us_ = NowUs();
    link_down_ = StateOf(*link_) != LinkState::kUp;
  }
  for (const ScanReply& reply : scanner_.Wait(until_us)) {
    const auto at =
        std::lower_bound(addresses_.begin(), addresses_.end(), reply.address);
    if (at == addresses_.end() || *at != reply.address) continue;
    const auto index = static_cast<std::size_t>(at - addresses_.begin());
    // Not asked yet: its own turn will come.
    if (sent_[index] == 0) continue;
    if (!reply.gave_up) heard_(context_, reply.address, reply.mac);
    answers.push_back(
        {{index, sent_[index] - 1}, reply.address, reply.at_us, reply.gave_up});
  }
  return answers;
}

std::optional<std::string> ScannerAsker::Refusal() const {
  return scanner_.Refusal();
}

bool ScannerAsker::LinkDown() const {
  return link_down_ || scanner_.LinkDown();
}

}  // namespace qitong::cli::sys
