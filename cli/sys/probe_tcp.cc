// The TCP probe, written once over socket.h: send --wait's one connection
// and status's many.
#include <algorithm>
#include <utility>

#include "cli/sys/clock.h"
#include "cli/sys/probe.h"
#include "cli/sys/socket.h"

namespace qitong::cli::sys {
namespace {

bool Answered(Probe probe) { return probe != Probe::kNotYet; }

int MsUntil(std::int64_t until_us) {
  const std::int64_t left = until_us - NowUs();
  if (left <= 0) return 0;
  return static_cast<int>(std::min<std::int64_t>((left + 999) / 1000, 60000));
}

class TcpProber final : public Prober {
 public:
  TcpProber(std::uint16_t port, std::int64_t give_up_us)
      : port_(port), give_up_us_(give_up_us) {}

  void Send(const ProbeRequest& request, std::uint32_t address) override {
    std::erase_if(pending_, [&](const Pending& p) {
      return p.request.index == request.index;
    });
    Connecting connecting = StartConnect(address, port_);
    if (connecting.outcome) {
      if (Answered(*connecting.outcome)) {
        known_.push_back({request, address, NowUs()});
      }
      return;
    }
    pending_.push_back(
        {request, address, std::move(connecting.socket), NowUs()});
  }

  std::vector<ProbeAnswer> Wait(std::int64_t until_us) override {
    if (!known_.empty()) return std::exchange(known_, {});
    std::vector<net::NativeSocket> sockets;
    sockets.reserve(pending_.size());
    for (const Pending& p : pending_) sockets.push_back(p.socket.get());
    const std::vector<std::size_t> done =
        WaitConnected(sockets, MsUntil(until_us));
    const std::int64_t now = NowUs();
    std::vector<ProbeAnswer> answers;
    for (const std::size_t i : done) {
      if (Answered(ConnectOutcome(pending_[i].socket))) {
        answers.push_back({pending_[i].request, pending_[i].address, now});
      }
      pending_[i].socket.reset();
    }
    // A try is over after give_up_us: its target is retried (a new
    // connection) or judged. Sockets to silent hosts would otherwise pile
    // up, each trying for minutes.
    std::erase_if(pending_, [&](const Pending& p) {
      return !p.socket || now - p.started_us >= give_up_us_;
    });
    return answers;
  }

 private:
  struct Pending {
    ProbeRequest request;
    std::uint32_t address = 0;
    SocketHandle socket;
    std::int64_t started_us = 0;
  };
  std::uint16_t port_;
  std::int64_t give_up_us_;
  std::vector<Pending> pending_;
  std::vector<ProbeAnswer> known_;  // answered as they were sent
};

}  // namespace

std::unique_ptr<Prober> OpenTcpProber(std::uint16_t port, std::int64_t try_us) {
  return std::make_unique<TcpProber>(port, try_us);
}

Probe TryConnect(std::uint32_t address, std::uint16_t port, int timeout_ms) {
  const Connecting connecting = StartConnect(address, port);
  if (connecting.outcome) return *connecting.outcome;
  if (WaitConnected({connecting.socket.get()}, timeout_ms).empty()) {
    return Probe::kNotYet;
  }
  return ConnectOutcome(connecting.socket);
}

}  // namespace qitong::cli::sys
