// The TCP probe, written once over socket.h: send --wait's one connection
// and status's many.
#include <algorithm>
#include <set>
#include <utility>

#include "cli/core/ipv4.h"
#include "cli/sys/clock.h"
#include "cli/sys/probe.h"
#include "cli/sys/refusal.h"
#include "cli/sys/socket.h"
#include "cli/util/translate.h"

namespace qitong::cli::sys {
namespace {

// Only kNoAnswer is not an answer; IsAnswer further judges refusals, which count here.
bool Answered(Connection outcome) { return outcome != Connection::kNoAnswer; }

class TcpProber final : public Prober {
 public:
  TcpProber(std::uint16_t port, std::int64_t give_up_us, bool accepted_only)
      : port_(port), give_up_us_(give_up_us), accepted_only_(accepted_only) {}

  AskSent Send(const ProbeRequest& request, std::uint32_t address) override {
    // A new try for the same request index first drops its earlier connection, whose socket closes
    // with it: this is how a connection is given up when its target's next try begins.
    std::erase_if(pending_, [&](const Pending& p) {
      return p.request.index == request.index;
    });
    Connecting connecting = StartConnect(address, port_);
    // StartConnect may end at once (outcome set); such an answer has no socket to wait on, so it
    // waits in known_ for the next Wait.
    if (connecting.outcome) {
      if (IsAnswer(*connecting.outcome, connecting.socket, address)) {
        known_.push_back({request, address, NowUs()});
      }
      return AskSent::kOut;
    }
    pending_.push_back(
        {request, address, std::move(connecting.socket), NowUs()});
    return AskSent::kOut;
  }

  std::vector<AskAnswer> Wait(std::int64_t until_us) override {
    // Answers already known are returned without polling, so Wait never sleeps while they are
    // held; pending connections are polled on the following call.
    if (!known_.empty()) return std::exchange(known_, {});
    std::vector<net::NativeSocket> sockets;
    sockets.reserve(pending_.size());
    for (const Pending& p : pending_) sockets.push_back(p.socket.get());
    // The indices in done refer to pending_, since sockets was built from it in the same order.
    const std::vector<std::size_t> done =
        WaitConnected(sockets, MsUntil(until_us));
    const std::int64_t now = NowUs();
    std::vector<AskAnswer> answers;
    for (const std::size_t i : done) {
      if (IsAnswer(ConnectOutcome(pending_[i].socket), pending_[i].socket,
                   pending_[i].address)) {
        answers.push_back({pending_[i].request, pending_[i].address, now});
      }
      // The emptied socket marks the entry finished, so the erase below removes it whatever its
      // age.
      pending_[i].socket.reset();
    }
    // A try is over after give_up_us: its target is retried (a new
    // connection) or judged. Sockets to silent hosts would otherwise pile
    // up, each trying for minutes.
    std::erase_if(pending_, [&](const Pending& p) {
      // With give_up_us_ 1000000, a connection started at 5000000 is dropped unanswered once now
      // reaches 6000000.
      return !p.socket || now - p.started_us >= give_up_us_;
    });
    return answers;
  }

  std::vector<std::string> TakeNotes() override {
    return std::exchange(notes_, {});
  }

 private:
  // Whether a finished connection is the target's own answer.
  bool IsAnswer(Connection outcome, const SocketHandle& socket,
                std::uint32_t address) {
    if (outcome != Connection::kRefused) return Answered(outcome);
    // A refusal whose sender the system does not give, or gives as the target itself, is the
    // target's own answer.
    const std::optional<std::uint32_t> by = IcmpRefuser(socket);
    if (by && *by != address) {
      // Said once a target and refuser, not once a try.
      if (noted_.insert({address, *by}).second) {
        notes_.push_back(Format(
            Tr("{0}: {1} refused the connection to port {2} in its place "
               "(ICMP port unreachable); not an answer from {0}"),
            FormatIpv4(address), FormatIpv4(*by), port_));
      }
      return false;
    }
    return !accepted_only_;
  }

  struct Pending {
    ProbeRequest request;
    std::uint32_t address = 0;
    SocketHandle socket;
    std::int64_t started_us = 0;
  };
  std::uint16_t port_;
  std::int64_t give_up_us_;
  bool accepted_only_;
  std::vector<std::string> notes_;
  std::set<std::pair<std::uint32_t, std::uint32_t>> noted_;
  std::vector<Pending> pending_;
  std::vector<AskAnswer> known_;  // answered as they were sent
};

}  // namespace

std::unique_ptr<Prober> OpenTcpProber(std::uint16_t port, std::int64_t try_us,
                                      bool accepted_only) {
  return std::make_unique<TcpProber>(port, try_us, accepted_only);
}

Connection TryConnect(std::uint32_t address, std::uint16_t port,
                      int timeout_ms) {
  const Connecting connecting = StartConnect(address, port);
  if (connecting.outcome) return *connecting.outcome;
  // An empty result means the wait ran out before the connection finished.
  if (WaitConnected({connecting.socket.get()}, timeout_ms).empty()) {
    return Connection::kNoAnswer;
  }
  return ConnectOutcome(connecting.socket);
}

}  // namespace qitong::cli::sys
