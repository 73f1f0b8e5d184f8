// The sockets that send wake packets: UDP on both platforms (sender.cc,
// over socket.h's calls), and Ethernet frames where the platform has
// packet sockets (sender_posix.cc).
#ifndef QITONG_CLI_SYS_SENDER_H_
#define QITONG_CLI_SYS_SENDER_H_

#include <cstdint>
#include <memory>
#include <string_view>

#include "cli/core/interface.h"
#include "cli/core/send_plan.h"
#include "cli/util/result.h"

namespace qitong::cli::sys {

// One open socket of one transport, from an ephemeral port. Move-only
// owners of their handles live behind it.
class Sender {
 public:
  virtual ~Sender() = default;
  // Fails unless the whole datagram or frame went out.
  virtual Result<void> Send(std::uint32_t address, std::uint16_t port,
                            std::string_view bytes) = 0;
  // The local UDP port the datagrams leave from; 0 for frames.
  virtual std::uint16_t local_port() const = 0;
};

// `chosen` null: not tied to an interface (kUdp4 only). Fails with a
// message that says what is missing, e.g. the privilege for packet sockets.
Result<std::unique_ptr<Sender>> OpenSender(Transport transport,
                                           const Interface* chosen);

// A packet socket for whole Ethernet frames on `chosen`; only where
// platform::kFrames.
Result<std::unique_ptr<Sender>> OpenFrameSender(const Interface& chosen);

}  // namespace qitong::cli::sys

#endif  // QITONG_CLI_SYS_SENDER_H_
