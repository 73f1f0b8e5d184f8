/*
 * Receives UDP datagrams on one IPv4 socket and puts each through three checks in turn (source
 * network, Magic Packet shape, then the service's Relay), counting every outcome in RelayCounts.
 * The receive loop and its buffer live in a shared State; each pending receive holds a reference
 * to it, so the State outlives UdpRelay until the aborted handler has run. Stop sets the flag and
 * closes the socket, which ends the loop. Drop lines go through a per-minute cap, with the excess
 * summed into one line.
 */
#include "wold/sys/relay.h"

#include <array>
#include <boost/asio/ip/udp.hpp>
#include <string>
#include <string_view>
#include <utility>

#include "cli/core/classify.h"
#include "cli/core/parse.h"
#include "cli/util/translate.h"

namespace qitong::wold {

namespace net = boost::asio;
using udp = net::ip::udp;
using boost::system::error_code;

namespace {

// A drop is logged, but never more than this many lines a minute: a flood
// of forged packets must not become a flood of the journal.
constexpr int kDropLinesPerMinute = 10;
// Length of the drop-log window, measured on backend.NowMs().
constexpr std::int64_t kMinuteMs = 60'000;

}  // namespace

// Reached only through shared_ptr: Receive needs shared_from_this, so State must never be made on
// the stack.
struct UdpRelay::State : std::enable_shared_from_this<UdpRelay::State> {
  State(net::io_context& io, std::vector<Network> networks, WakeService& s,
        Backend& b)
      : socket(io), allowed(std::move(networks)), service(s), backend(b) {}

  udp::socket socket;
  std::vector<Network> allowed;
  WakeService& service;
  Backend& backend;
  // Reused by every receive. Only one receive is ever pending, so buffer and sender are read in
  // its handler before the next Receive overwrites them.
  std::array<char, 2048> buffer{};
  udp::endpoint sender;
  RelayCounts counts;
  bool stopped = false;
  // Window state for Dropped. unlogged counts drops past the cap; they are reported only when a
  // later drop opens a new window.
  std::int64_t minute_start_ms = 0;
  int lines_this_minute = 0;
  std::uint64_t unlogged = 0;

  void Receive() {
    if (stopped) return;
    socket.async_receive_from(
        net::buffer(buffer), sender,
        [self = shared_from_this()](error_code ec, std::size_t n) {
          // A close from Stop gives operation_aborted. Other errors skip the datagram but keep
          // receiving.
          if (ec == net::error::operation_aborted || self->stopped) return;
          if (!ec) self->OnPacket(std::string_view(self->buffer.data(), n));
          self->Receive();
        });
  }

  void Dropped(std::uint64_t& count, std::string_view why,
               const std::string& from) {
    ++count;
    const std::int64_t now = backend.NowMs();
    // With drops at 1 s, 2 s, … 12 s in one window, lines are written for the first ten and two go
    // to unlogged. The first drop at or after 60 s past the window's start logs "2 more…" and
    // opens a fresh window.
    if (now - minute_start_ms >= kMinuteMs) {
      if (unlogged > 0) {
        backend.Log("relay: " + std::to_string(unlogged) +
                    " more packets dropped in the last minute");
      }
      minute_start_ms = now;
      lines_this_minute = 0;
      unlogged = 0;
    }
    if (lines_this_minute >= kDropLinesPerMinute) {
      ++unlogged;
      return;
    }
    ++lines_this_minute;
    backend.Log("relay: dropped a packet from " + from + ": " +
                std::string(why));
  }

  void OnPacket(std::string_view payload) {
    const auto address = sender.address();
    // A v4-mapped IPv6 sender is turned into dotted IPv4 before it is matched, so the networks see
    // one form per address.
    std::string from =
        address.is_v6() && address.to_v6().is_v4_mapped()
            ? net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6())
                  .to_string()
            : address.to_string();
    bool allowed_source = false;
    // Any match allows the source; an empty list drops every packet.
    for (const Network& network : allowed) {
      if (network.Contains(from)) allowed_source = true;
    }
    if (!allowed_source) {
      return Dropped(counts.outside, "not from a --relay-from network", from);
    }
    const cli::PacketClass packet = cli::ClassifyPacket(payload);
    if (packet.kind != cli::PacketKind::kWellFormed || !packet.mac) {
      return Dropped(counts.not_wake, "not a Magic Packet", from);
    }
    switch (service.Relay(*packet.mac, from)) {
      case RelayOutcome::kSent:
        ++counts.relayed;
        return;
      case RelayOutcome::kUnknownMac:
        return Dropped(counts.unknown,
                       "no host has " + cli::FormatMac(*packet.mac), from);
      case RelayOutcome::kTooSoon:
        return Dropped(counts.too_soon,
                       "its host was woken less than two seconds ago", from);
    }
  }
};

cli::Result<std::unique_ptr<UdpRelay>> UdpRelay::Open(
    net::io_context& io, std::uint16_t port, std::vector<Network> allowed,
    WakeService& service, Backend& log) {
  auto state = std::make_shared<State>(io, std::move(allowed), service, log);
  error_code ec;
  state->socket.open(udp::v4(), ec);
  // Only bound after a successful open. Either error ends in the one failure line.
  if (!ec) state->socket.bind(udp::endpoint(udp::v4(), port), ec);
  if (ec) {
    return cli::Fail(
        cli::Format(cli::Tr("cannot listen on UDP port {0} for the relay: {1}"),
                    port, ec.message()));
  }
  // The first receive is armed before the UdpRelay exists, so packets may arrive as soon as Open
  // returns.
  state->Receive();
  return std::unique_ptr<UdpRelay>(new UdpRelay(std::move(state)));
}

UdpRelay::UdpRelay(std::shared_ptr<State> state) : state_(std::move(state)) {}

UdpRelay::~UdpRelay() { Stop(); }

void UdpRelay::Stop() {
  state_->stopped = true;
  error_code ignored;
  // Closing cancels the pending receive. The stopped flag keeps a handler that was already queued
  // from arming another, so calling Stop again from the destructor is harmless.
  state_->socket.close(ignored);
}

const RelayCounts& UdpRelay::counts() const { return state_->counts; }

}  // namespace qitong::wold
