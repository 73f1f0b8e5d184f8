// The UDP relay: a Magic Packet arriving on its port from an allowed
// source, for a MAC of the inventory, is sent on to that host's
// destination by the service (one per MAC every two seconds, the API's
// wakes included). Anything else is dropped and counted.
#ifndef QITONG_WOLD_SYS_RELAY_H_
#define QITONG_WOLD_SYS_RELAY_H_

#include <boost/asio/io_context.hpp>
#include <cstdint>
#include <memory>
#include <vector>

#include "cli/util/result.h"
#include "wold/core/backend.h"
#include "wold/core/network.h"
#include "wold/core/wake_service.h"

namespace qitong::wold {

struct RelayCounts {
  std::uint64_t relayed = 0;
  std::uint64_t outside = 0;   // from a source not allowed
  std::uint64_t not_wake = 0;  // not a well-formed Magic Packet
  std::uint64_t unknown = 0;   // for a MAC no host has
  std::uint64_t too_soon = 0;  // its host woken within two seconds
};

class UdpRelay {
 public:
  // Binds the port on every IPv4 address and starts receiving.
  static cli::Result<std::unique_ptr<UdpRelay>> Open(
      boost::asio::io_context& io, std::uint16_t port,
      std::vector<Network> allowed, WakeService& service, Backend& log);
  ~UdpRelay();
  UdpRelay(const UdpRelay&) = delete;
  UdpRelay& operator=(const UdpRelay&) = delete;

  void Stop();
  const RelayCounts& counts() const;

  struct State;

 private:
  explicit UdpRelay(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

}  // namespace qitong::wold

#endif  // QITONG_WOLD_SYS_RELAY_H_
