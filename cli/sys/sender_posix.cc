// Whole Ethernet frames on a packet socket (AF_PACKET), for send --raw.
#include <linux/if_packet.h>
#include <net/ethernet.h>

#include <cerrno>
#include <cstring>

#include "cli/core/packets.h"
#include "cli/sys/sender.h"
#include "cli/sys/socket.h"
#include "cli/util/translate.h"

namespace qitong::cli::sys {

namespace {

// Ignores address and port: the frame itself names its destination, and index_ names the interface
// it leaves by.
class RawSender final : public Sender {
 public:
  RawSender(SocketHandle socket, unsigned index)
      : socket_(std::move(socket)), index_(index) {}

  Result<void> Send(std::uint32_t, std::uint16_t,
                    std::string_view frame) override {
    SocketAddress target;
    auto* link = reinterpret_cast<sockaddr_ll*>(&target.storage);
    link->sll_family = AF_PACKET;
    link->sll_protocol = htons(kWakeEtherType);
    link->sll_ifindex = static_cast<int>(index_);
    link->sll_halen = ETH_ALEN;
    // The frame must begin with the destination MAC address, at least ETH_ALEN bytes, which
    // becomes the link-layer target.
    std::memcpy(link->sll_addr, frame.data(), ETH_ALEN);
    target.length = sizeof(*link);
    return SendWhole(socket_, target, frame);
  }

  std::uint16_t local_port() const override { return 0; }

 private:
  SocketHandle socket_;
  unsigned index_;
};

}  // namespace

Result<std::unique_ptr<Sender>> OpenFrameSender(const Interface& chosen) {
  // Bound to kWakeEtherType, so only that EtherType is the socket's protocol; SOCK_CLOEXEC keeps
  // child processes from inheriting it.
  SocketHandle socket(
      ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(kWakeEtherType)));
  if (!socket) {
    const int error = errno;
    // Both mean the missing privilege, so the message names CAP_NET_RAW instead of the bare system
    // text.
    if (error == EPERM || error == EACCES) {
      return Fail(
          Tr("--raw needs the CAP_NET_RAW privilege for a packet socket (run "
             "it as root)"));
    }
    return Fail(
        Format(Tr("cannot open a packet socket: {0}"), std::strerror(error)));
  }
  return std::unique_ptr<Sender>(
      std::make_unique<RawSender>(std::move(socket), chosen.index));
}

}  // namespace qitong::cli::sys
