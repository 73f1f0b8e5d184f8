#include "cli/sys/askers.h"

#include <algorithm>

#include "cli/sys/system.h"

namespace qitong::cli::sys {

std::int64_t SystemClock::NowUs() const { return sys::NowUs(); }

AskSent ProberAsker::Send(const ProbeRequest& request, std::uint32_t address) {
  prober_.Send(request, address);
  return AskSent::kOut;
}

std::vector<AskAnswer> ProberAsker::Wait(std::int64_t until_us) {
  std::vector<AskAnswer> answers;
  for (const ProbeAnswer& answer : prober_.Wait(until_us)) {
    answers.push_back({answer.request, answer.from, answer.at_us, false});
  }
  return answers;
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
