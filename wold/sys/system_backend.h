// The wake service's Backend answered by this system: the clocks, timers
// on the event loop, wake packets sent as qitong-wol send sends them, and
// each host probed as qitong-wol status probes it. Sending and probing
// block, so each has a thread of its own; what they find is posted back
// to the event loop, where the service is called.
#ifndef QITONG_WOLD_SYS_SYSTEM_BACKEND_H_
#define QITONG_WOLD_SYS_SYSTEM_BACKEND_H_

#include <boost/asio/io_context.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wold/core/backend.h"
#include "wold/core/inventory.h"

namespace qitong::wold {

struct ProbeSettings {
  // TCP to this port; none: ICMP echo.
  std::optional<std::uint16_t> port;
  std::int64_t interval_ms = 30'000;
  // Never more probes than this a second, for all hosts together.
  int per_second = 20;
  // A probe not answered within this is a host down.
  std::int64_t try_ms = 1'000;
};

// Never more wake packets than this a second, whoever asks.
inline constexpr int kWakesPerSecond = 20;
// Wakes waiting for their turn; beyond, a wake fails at once.
inline constexpr std::size_t kWakeQueue = 256;

// A probe's outcome, given on the event loop.
using ProbeListener = std::function<void(std::string_view name, bool up,
                                         std::optional<double> rtt_ms)>;

class SystemBackend : public Backend {
 public:
  SystemBackend(boost::asio::io_context& io, const ProbeSettings& probes);
  ~SystemBackend() override;
  SystemBackend(const SystemBackend&) = delete;
  SystemBackend& operator=(const SystemBackend&) = delete;

  // Starts the sender and the prober. Fails when no probe can be sent at
  // all (no ICMP socket allowed, say), the sender started still: the line
  // says what to do.
  cli::Result<void> Start(ProbeListener listener);
  // Ends both threads; wakes still queued fail.
  void Stop();
  // The hosts to probe from now on.
  void SetHosts(const std::vector<Host>& hosts);

  std::int64_t NowMs() override;
  std::int64_t WallMs() override;
  void SendWake(const Host& host,
                std::function<void(cli::Result<void>)> done) override;
  void After(std::int64_t ms, std::function<void()> call) override;
  void ProbeOften(const Host& host, std::int64_t for_ms) override;
  void Log(std::string_view line) override;

  struct State;

 private:
  boost::asio::io_context& io_;
  std::shared_ptr<State> state_;
};

// The address a host is probed at: its line's destination when that is
// one machine's IPv4 address, else its name as the resolver finds it.
// None: neither (a broadcast destination and a name nobody knows).
std::optional<std::uint32_t> ProbeAddress(const Host& host);

}  // namespace qitong::wold

#endif  // QITONG_WOLD_SYS_SYSTEM_BACKEND_H_
