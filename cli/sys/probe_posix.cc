// ICMP echo on Linux: the unprivileged ICMP socket where
// net.ipv4.ping_group_range admits the user's group (the kernel then owns
// the identifier and hands this socket only its own replies), else a raw
// ICMP socket, which sees every echo reply the machine gets.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cli/core/echo.h"
#include "cli/sys/clock.h"
#include "cli/sys/probe.h"
#include "cli/sys/random.h"
#include "cli/sys/socket.h"
#include "cli/util/translate.h"

namespace qitong::cli::sys {
namespace {

// An error the kernel reports on the socket for an earlier request (a
// host found unreachable, say) rather than for this call.
bool IsAboutAnEarlierRequest(int error) {
  return error == EHOSTUNREACH || error == ENETUNREACH || error == EHOSTDOWN ||
         error == ECONNREFUSED || error == EPROTO;
}

class EchoProber final : public Prober {
 public:
  EchoProber(SocketHandle socket, bool raw, const EchoKey& key)
      : socket_(std::move(socket)),
        raw_(raw),
        identifier_(static_cast<std::uint16_t>(::getpid() & 0xFFFF)),
        key_(key) {}

  AskSent Send(const ProbeRequest& request, std::uint32_t address) override {
    const std::string packet =
        EchoRequest(identifier_, ++sequence_, key_, address, request);
    const SocketAddress to = Ipv4Address(address, 0);
    // A pending error of an earlier request is reported once, by the
    // first call after it: this request is then sent again.
    for (int attempt = 0; attempt < 3; ++attempt) {
      const ssize_t sent =
          ::sendto(socket_.get(), packet.data(), packet.size(), 0, to.get(),
                   static_cast<socklen_t>(to.length));
      if (sent >= 0) break;
      if (errno != EINTR && !IsAboutAnEarlierRequest(errno)) break;
    }
    return AskSent::kOut;
  }

  std::vector<AskAnswer> Wait(std::int64_t until_us) override {
    std::vector<AskAnswer> answers;
    pollfd watch{socket_.get(), POLLIN, 0};
    if (::poll(&watch, 1, MsUntil(until_us)) <= 0) return answers;
    // Everything queued, so that a burst of replies takes one wake.
    for (;;) {
      char buffer[1500];
      sockaddr_in from{};
      socklen_t length = sizeof(from);
      const ssize_t got =
          ::recvfrom(socket_.get(), buffer, sizeof(buffer), MSG_DONTWAIT,
                     reinterpret_cast<sockaddr*>(&from), &length);
      if (got < 0) {
        if (errno == EINTR || IsAboutAnEarlierRequest(errno)) continue;
        break;
      }
      const std::int64_t now = NowUs();
      const std::uint32_t address = ntohl(from.sin_addr.s_addr);
      const std::optional<ProbeRequest> request = ReadEchoReply(
          std::string_view(buffer, static_cast<std::size_t>(got)), raw_,
          raw_ ? std::optional<std::uint16_t>(identifier_) : std::nullopt, key_,
          address);
      if (request) answers.push_back({*request, address, now});
    }
    return answers;
  }

 private:
  SocketHandle socket_;
  bool raw_;
  std::uint16_t identifier_;
  EchoKey key_;
  std::uint16_t sequence_ = 0;
};

}  // namespace

Result<std::unique_ptr<Prober>> OpenEchoProber(std::int64_t /*try_us*/) {
  Result<EchoKey> key = RandomKey();
  if (!key) return Fail(key.error());
  SocketHandle socket(
      ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP));
  if (socket) {
    return std::unique_ptr<Prober>(
        std::make_unique<EchoProber>(std::move(socket), false, *key));
  }
  socket =
      SocketHandle(::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP));
  if (!socket) {
    const int error = errno;
    if (error == EPERM || error == EACCES) {
      return Fail(
          Tr("this user may not send ICMP echo requests: its group is not in "
             "net.ipv4.ping_group_range, and a raw socket needs CAP_NET_RAW; "
             "widen the setting, run as root, or probe a TCP port with "
             "--port N"));
    }
    return Fail(
        Format(Tr("cannot open an ICMP socket: {0}"), std::strerror(error)));
  }
  // Only echo replies (type 0), not every ICMP message the machine gets:
  // ICMP_FILTER of <linux/icmp.h>, whose headers clash with glibc's.
  constexpr int kIcmpFilter = 1;
  const std::uint32_t filtered_out = ~std::uint32_t{1};
  static_cast<void>(::setsockopt(socket.get(), SOL_RAW, kIcmpFilter,
                                 &filtered_out, sizeof(filtered_out)));
  return std::unique_ptr<Prober>(
      std::make_unique<EchoProber>(std::move(socket), true, *key));
}

}  // namespace qitong::cli::sys
