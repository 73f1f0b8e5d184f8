/*
 * Backend for the wake service that runs blocking work on two threads. The sender thread drains a
 * queue of wakes under a global per-second rate. The prober thread cycles through the hosts on a
 * fixed tick, probing those that are due. Both threads share State with the event-loop side under
 * one mutex (stop flag, wake queue, host list, "probe often" deadlines) and post every result back
 * to the io_context, so callbacks and the listener run there. Start launches the threads; Stop
 * sets the flag, joins both threads and fails any wakes still queued.
 */
#include "wold/sys/system_backend.h"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "cli/commands/send.h"
#include "cli/core/ipv4.h"
#include "cli/core/options.h"
#include "cli/core/send_plan.h"
#include "cli/sys/clock.h"
#include "cli/sys/lookups.h"
#include "cli/sys/names.h"
#include "cli/sys/probe.h"
#include "cli/util/translate.h"

namespace qitong::wold {

namespace net = boost::asio;

namespace {

// How often the prober looks for hosts that are due, at the least.
constexpr std::int64_t kProbeTickUs = 200'000;
// After a wake: every second.
constexpr std::int64_t kOftenUs = 1'000'000;

// done is posted to the event loop after the send, or is called by Stop when the wake was still
// queued.
struct Wake {
  Host host;
  std::function<void(cli::Result<void>)> done;
};

// One host as the prober sees it.
struct Target {
  // next_us is on the NowUs clock. often_until_us is recopied from the often map each round. A
  // target with no address is rescheduled but never probed.
  std::string name;
  std::optional<std::uint32_t> address;
  std::int64_t next_us = 0;
  std::int64_t often_until_us = 0;
};

// Keyed by attempt number in ProbeLoop, so an answer to an attempt that was cleared or timed out
// finds nothing and is ignored.
struct InFlight {
  std::size_t index = 0;
  std::string name;
  std::int64_t sent_us = 0;
};

// Builds the same options the command-line send would, with one target. Fails on the plan, the
// send, or the first datagram that was not sent.
cli::Result<void> SendOne(const Host& host) {
  cli::SendOptions options;
  options.targets = {host.MacText()};
  options.to = host.destination_host;
  options.port = std::to_string(host.destination_port);
  cli::sys::SystemLookups lookups;
  auto plan = cli::MakeSendPlan(options, lookups);
  if (!plan) return cli::Fail(plan.error());
  auto results = cli::SendPlanned(*plan);
  if (!results) return cli::Fail(results.error());
  for (const auto& datagram : results->datagrams) {
    if (!datagram.sent()) return cli::Fail(datagram.error);
  }
  return {};
}

}  // namespace

// A destination that parses as IPv4 is used unless it is all ones or its low byte is 0 or 255.
// Otherwise the host's name is resolved, which may block.
std::optional<std::uint32_t> ProbeAddress(const Host& host) {
  if (const auto address = cli::ParseIpv4(host.destination_host)) {
    const std::uint32_t last = *address & 0xff;
    if (*address != 0xffffffff && last != 255 && last != 0) return address;
  }
  if (auto address = cli::sys::ResolveIpv4(host.name)) return *address;
  return std::nullopt;
}

struct SystemBackend::State {
  explicit State(net::io_context& context, const ProbeSettings& settings)
      : io(context), probes(settings) {}

  net::io_context& io;
  const ProbeSettings probes;
  ProbeListener listener;

  // Guards stopping, wakes, hosts, hosts_changed and often. listener and prober are set in Start
  // before the threads that read them begin.
  std::mutex mutex;
  std::condition_variable wakeup;
  bool stopping = false;
  std::deque<Wake> wakes;
  // What the prober is to probe; changed tells it to read them again.
  std::vector<Host> hosts;
  bool hosts_changed = false;
  std::map<std::string, std::int64_t> often;  // name -> until, NowUs
  std::thread sender;
  std::thread prober_thread;
  std::unique_ptr<cli::sys::Prober> prober;

  void SendLoop();
  void ProbeLoop();
};

void SystemBackend::State::SendLoop() {
  // The global rate: never more than kWakesPerSecond packets in any one
  // second, however many ask; a wake alone goes at once.
  std::deque<std::chrono::steady_clock::time_point> recent;
  while (true) {
    Wake wake;
    {
      std::unique_lock lock(mutex);
      // The predicate covers spurious wakeups. Once stopping is set, queued wakes are left for
      // Stop to fail.
      wakeup.wait(lock, [&] { return stopping || !wakes.empty(); });
      if (stopping) return;
      wake = std::move(wakes.front());
      wakes.pop_front();
    }
    const auto now = std::chrono::steady_clock::now();
    // recent keeps only send times from the last second. With 20 sends between 0 and 0.1 s, a wake
    // at 0.2 s sleeps until 1.0 s. The sleep is outside the lock, so SendWake is not held up, but
    // Stop waits for it.
    while (!recent.empty() && now - recent.front() >= std::chrono::seconds(1)) {
      recent.pop_front();
    }
    if (recent.size() >= static_cast<std::size_t>(kWakesPerSecond)) {
      std::this_thread::sleep_until(recent.front() + std::chrono::seconds(1));
      recent.pop_front();
    }
    cli::Result<void> sent = SendOne(wake.host);
    recent.push_back(std::chrono::steady_clock::now());
    net::post(io, [done = std::move(wake.done), sent = std::move(sent)] {
      done(sent);
    });
  }
}

void SystemBackend::State::ProbeLoop() {
  std::vector<Target> targets;
  std::map<std::uint32_t, InFlight> in_flight;  // by attempt
  std::uint32_t attempt = 0;
  // With per_second 20 and a 200 ms tick, per_tick is 4 and spacing is 50 ms. With per_second 3,
  // 0.6 rounds down and the max makes it 1. Both max calls also keep a zero rate from dividing by
  // zero or sending nothing.
  const std::int64_t interval_us = probes.interval_ms * 1000;
  const std::int64_t try_us = probes.try_ms * 1000;
  const std::int64_t spacing_us = 1'000'000 / std::max(1, probes.per_second);
  // The global rate, as a number of probes each tick may send.
  const int per_tick = std::max<int>(
      1, static_cast<int>(probes.per_second * kProbeTickUs / 1'000'000));
  // Copies the name and outcome into the posted task so the listener is read and called only on
  // the event loop.
  const auto report = [&](const std::string& name, bool up,
                          std::optional<double> rtt) {
    net::post(io, [this, name, up, rtt] {
      if (listener) listener(name, up, rtt);
    });
  };
  while (true) {
    std::vector<Host> fresh;
    bool changed = false;
    std::map<std::string, std::int64_t> often_now;
    {
      std::unique_lock lock(mutex);
      // Checked once a round, so Stop waits out the current tick, including any name lookups.
      if (stopping) return;
      if (hosts_changed) {
        fresh = hosts;
        hosts_changed = false;
        changed = true;
      }
      often_now = often;
    }
    const std::int64_t now = cli::sys::NowUs();
    if (changed) {
      // Looked up here, off the event loop: a name may take the resolver
      // a while. The first round is spread over the interval.
      std::vector<Target> next;
      for (std::size_t i = 0; i < fresh.size(); ++i) {
        Target target{fresh[i].name, ProbeAddress(fresh[i]),
                      now + static_cast<std::int64_t>(i) * spacing_us, 0};
        for (const Target& old : targets) {
          // A host still present keeps its schedule; only new names get a spread-out first time.
          // in_flight is dropped because indices change, and the answers to those attempts are
          // then ignored.
          if (old.name == target.name) target.next_us = old.next_us;
        }
        next.push_back(std::move(target));
      }
      targets = std::move(next);
      in_flight.clear();
    }
    for (Target& target : targets) {
      auto it = often_now.find(target.name);
      target.often_until_us = it == often_now.end() ? 0 : it->second;
      // A host inside its often window whose next probe is more than a second away becomes due
      // now, so probing speeds up right after a wake.
      if (target.often_until_us > now && target.next_us > now + kOftenUs) {
        target.next_us = now;
      }
    }
    // Due hosts, within the global rate.
    int budget = per_tick;
    // Hosts earlier in the list are served first. Once the budget is spent, the rest stay due for
    // the next tick.
    for (std::size_t i = 0; i < targets.size() && budget > 0; ++i) {
      Target& target = targets[i];
      if (target.next_us > now) continue;
      const bool often_now_for = target.often_until_us > now;
      // Rescheduled before the address check, so a host with no address is not retried every tick.
      target.next_us = now + (often_now_for ? kOftenUs : interval_us);
      if (!target.address) continue;
      ++attempt;
      in_flight[attempt] = InFlight{i, target.name, now};
      prober->Send(cli::ProbeRequest{i, attempt}, *target.address);
      --budget;
    }
    // Blocks until the end of this tick, which paces the whole loop.
    for (const auto& answer : prober->Wait(now + kProbeTickUs)) {
      auto it = in_flight.find(answer.request.attempt);
      if (it == in_flight.end()) continue;
      const double rtt =
          static_cast<double>(answer.at_us - it->second.sent_us) / 1000.0;
      report(it->second.name, true, rtt);
      {
        std::lock_guard lock(mutex);
        // Answering ends the host's fast-probe window.
        often.erase(it->second.name);
      }
      in_flight.erase(it);
    }
    const std::int64_t after = cli::sys::NowUs();
    for (auto it = in_flight.begin(); it != in_flight.end();) {
      // A probe unanswered after try_us is reported down. A late answer to it then finds no entry.
      if (after - it->second.sent_us >= try_us) {
        report(it->second.name, false, std::nullopt);
        it = in_flight.erase(it);
      } else {
        ++it;
      }
    }
    {
      std::lock_guard lock(mutex);
      for (auto it = often.begin(); it != often.end();) {
        // Windows that ran out are pruned, so they stop being copied into often_now.
        it = it->second <= after ? often.erase(it) : std::next(it);
      }
    }
  }
}

SystemBackend::SystemBackend(net::io_context& io, const ProbeSettings& probes)
    : io_(io), state_(std::make_shared<State>(io, probes)) {}

SystemBackend::~SystemBackend() { Stop(); }

cli::Result<void> SystemBackend::Start(ProbeListener listener) {
  const std::int64_t try_us = state_->probes.try_ms * 1000;
  state_->listener = std::move(listener);
  // The sender starts first and keeps running even if no prober can be opened; in that case no
  // prober thread is started.
  state_->sender = std::thread([state = state_] { state->SendLoop(); });
  if (state_->probes.port) {
    state_->prober = cli::sys::OpenTcpProber(*state_->probes.port, try_us);
  } else {
    auto prober = cli::sys::OpenEchoProber(try_us);
    if (!prober) return cli::Fail(prober.error());
    state_->prober = std::move(*prober);
  }
  state_->prober_thread = std::thread([state = state_] { state->ProbeLoop(); });
  return {};
}

void SystemBackend::Stop() {
  std::deque<Wake> left;
  {
    std::lock_guard lock(state_->mutex);
    // A second Stop, such as the one from the destructor, returns at once.
    if (state_->stopping) return;
    state_->stopping = true;
    left.swap(state_->wakes);
  }
  state_->wakeup.notify_all();
  if (state_->sender.joinable()) state_->sender.join();
  if (state_->prober_thread.joinable()) state_->prober_thread.join();
  // Leftover wakes fail here on the caller's thread, after both threads have ended.
  for (Wake& wake : left) {
    wake.done(cli::Fail(cli::Tr("the service is stopping")));
  }
}

void SystemBackend::SetHosts(const std::vector<Host>& hosts) {
  std::lock_guard lock(state_->mutex);
  state_->hosts = hosts;
  state_->hosts_changed = true;
}

std::int64_t SystemBackend::NowMs() { return cli::sys::NowMs(); }

std::int64_t SystemBackend::WallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void SystemBackend::SendWake(const Host& host,
                             std::function<void(cli::Result<void>)> done) {
  {
    std::lock_guard lock(state_->mutex);
    // A full queue or a stopping backend fails the wake instead of queuing it.
    if (!state_->stopping && state_->wakes.size() < kWakeQueue) {
      state_->wakes.push_back(Wake{host, std::move(done)});
      state_->wakeup.notify_all();
      return;
    }
  }
  // Never at once inside the call: the service expects it later.
  net::post(io_, [done = std::move(done)] {
    done(cli::Fail(cli::Tr("too many wakes at once; try again shortly")));
  });
}

void SystemBackend::After(std::int64_t ms, std::function<void()> call) {
  auto timer = std::make_shared<net::steady_timer>(io_);
  timer->expires_after(std::chrono::milliseconds(ms));
  // The handler owns the timer, keeping it alive until the wait ends. A wait that ends with an
  // error, such as a cancel, skips call.
  timer->async_wait(
      [timer, call = std::move(call)](const boost::system::error_code& ec) {
        if (!ec) call();
      });
}

void SystemBackend::ProbeOften(const Host& host, std::int64_t for_ms) {
  std::lock_guard lock(state_->mutex);
  // Stored on NowUs in microseconds, the clock ProbeLoop compares with. A later call replaces the
  // earlier deadline.
  state_->often[host.name] = cli::sys::NowUs() + for_ms * 1000;
}

void SystemBackend::Log(std::string_view line) {
  std::string text = "qitong-wold: ";
  text += line;
  text += '\n';
  // Nowhere to say that standard error failed.
  static_cast<void>(std::fwrite(text.data(), 1, text.size(), stderr));
  static_cast<void>(std::fflush(stderr));
}

}  // namespace qitong::wold
