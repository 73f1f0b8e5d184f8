// The UDP sender, the same on both platforms over the calls of socket.h.
#include "cli/sys/sender.h"

#include <memory>
#include <utility>

#include "cli/core/platform.h"
#include "cli/sys/socket.h"
#include "cli/util/translate.h"

namespace qitong::cli::sys {
namespace {

class UdpSender final : public Sender {
 public:
  UdpSender(SocketHandle socket, bool ipv6, unsigned scope)
      : socket_(std::move(socket)), ipv6_(ipv6), scope_(scope) {
    if (const std::optional<SocketAddress> local = LocalAddress(socket_)) {
      port_ = local->port();
    }
  }

  Result<void> Send(std::uint32_t address, std::uint16_t port,
                    std::string_view bytes) override {
    return SendWhole(
        socket_, ipv6_ ? AllNodes(port, scope_) : Ipv4Address(address, port),
        bytes);
  }

  std::uint16_t local_port() const override { return port_; }

 private:
  SocketHandle socket_;
  bool ipv6_;
  unsigned scope_;
  std::uint16_t port_ = 0;
};

Result<std::unique_ptr<Sender>> OpenUdp(bool ipv6, const Interface* chosen) {
  const int family = ipv6 ? AF_INET6 : AF_INET;
  SocketHandle socket = OpenSocket(family, SOCK_DGRAM);
  if (!socket) {
    return Fail(Format(ipv6 ? Tr("cannot open a UDPv6 socket: {0}")
                            : Tr("cannot open a UDP socket: {0}"),
                       LastSocketError()));
  }
  // Port 0: the system picks a free ephemeral port, so the window's fixed
  // port stays free and both programs run at once.
  SocketAddress local = AnyAddress(family, 0);
  if (chosen != nullptr) {
    if (Result<void> tied = TieToInterface(socket, family, *chosen, local);
        !tied) {
      return Fail(tied.error());
    }
  }
  if (!ipv6 && !SetIntOption(socket, SOL_SOCKET, SO_BROADCAST, 1)) {
    return Fail(Format(Tr("cannot allow broadcasts (SO_BROADCAST): {0}"),
                       LastSocketError()));
  }
  unsigned scope = 0;
  if (ipv6 && chosen != nullptr) {
    scope = chosen->index;
    if (!SetIntOption(socket, IPPROTO_IPV6, IPV6_MULTICAST_IF,
                      static_cast<int>(scope))) {
      return Fail(Format(Tr("cannot send IPv6 multicast on {0}: {1}"),
                         chosen->name, LastSocketError()));
    }
  }
  if (!Bind(socket, local)) {
    return Fail(Format(Tr("cannot bind an ephemeral UDP port: {0}"),
                       LastSocketError()));
  }
  return std::unique_ptr<Sender>(
      std::make_unique<UdpSender>(std::move(socket), ipv6, scope));
}

}  // namespace

Result<std::unique_ptr<Sender>> OpenSender(Transport transport,
                                           const Interface* chosen) {
  // Frames only where the platform sends them (platform::kFrames): the
  // send plan refuses --raw elsewhere, and demands --interface with it,
  // so `chosen` is set whenever kRaw comes here.
  if constexpr (platform::kFrames) {
    if (transport == Transport::kRaw) return OpenFrameSender(*chosen);
  }
  return OpenUdp(transport == Transport::kUdp6, chosen);
}

}  // namespace qitong::cli::sys
