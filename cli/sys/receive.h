// The receiving side of the operating system for `listen`: UDP sockets on
// chosen ports (IPv4 and, where there is IPv6, IPv6) and a packet socket
// for frames of EtherType 0x0842. Every buffer is fixed in size, so what
// arrives can never make the program grow.
#ifndef QITONG_CLI_SYS_RECEIVE_H_
#define QITONG_CLI_SYS_RECEIVE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "cli/core/interface.h"
#include "cli/core/listen_report.h"
#include "cli/util/result.h"

namespace qitong::cli::sys {

// One datagram or frame; `bytes` is valid only during the callback.
struct Received : Arrival {
  std::string_view bytes;  // its first bytes: all, unless it was cut
};

inline constexpr std::size_t kReceiveBufferSize = 2048;

class Listener {
 public:
  virtual ~Listener() = default;
  // Serves the port, or says why not. `chosen` null: every interface.
  virtual Result<void> AddUdp(std::uint16_t port, const Interface* chosen) = 0;
  // Receives frames, or says why not.
  virtual Result<void> AddRaw(const Interface* chosen) = 0;
  // The last AddRaw failed for want of a privilege, which is said only
  // when frames were asked for.
  virtual bool raw_denied() const = 0;
  // The last AddUdp failed because another socket holds the port.
  virtual bool port_taken() const = 0;
  virtual std::size_t socket_count() const = 0;

  enum class Wait { kReceived, kTimedOut, kInterrupted };
  // Waits until something arrives, at most `timeout_ms` (-1: no limit).
  // Then hands each datagram or frame already queued to `on`, a bounded
  // batch per socket so that one flooded socket cannot starve the others,
  // and stops handing over as soon as `on` returns false.
  virtual Wait Receive(int timeout_ms,
                       const std::function<bool(const Received&)>& on) = 0;
  // Datagrams the kernel dropped because the queue was full (SO_RXQ_OVFL).
  virtual std::uint64_t kernel_drops() const = 0;
};

std::unique_ptr<Listener> MakeListener();

// Makes SIGINT and SIGTERM (Ctrl+C, Ctrl+Break, closing the console) end
// a Receive with kInterrupted, however close to its wait they come.
void CatchInterrupts();
// Says that what ends listening has been printed: Windows ends the
// process as soon as the handler of a closed console returns.
void DoneListening();

}  // namespace qitong::cli::sys

#endif  // QITONG_CLI_SYS_RECEIVE_H_
