#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <linux/sock_diag.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "cli/core/packets.h"
#include "cli/core/parse.h"
#include "cli/sys/clock.h"
#include "cli/sys/receive.h"
#include "cli/sys/sockaddr.h"
#include "cli/util/translate.h"
#include "cli/util/wall_time.h"
#include "net/socket_ops.h"

namespace qitong::cli::sys {
namespace {

using net::SocketHandle;

constexpr unsigned kBatch = 32;
// A flood's share before the other sockets are read: 8 batches, 256
// datagrams, a few milliseconds of work, so that one busy port cannot
// hold up the rest or Ctrl+C.
constexpr int kBatchesPerSocket = 8;
volatile sig_atomic_t interrupted = 0;
// The mask to wait with: SIGINT and SIGTERM are blocked outside the wait
// and let in by ppoll alone, so one that comes just before it is not lost.
sigset_t wait_mask;

void OnSignal(int) { interrupted = 1; }

// if_indextoname asks the kernel each time; a flood would pay for it per
// datagram. A handful of interfaces, so a small table, asked again after a
// second so that a renamed interface is shown by its new name.
std::string InterfaceName(unsigned index) {
  constexpr std::int64_t kFreshMs = 1000;
  static std::vector<std::pair<unsigned, std::string>> known;
  static std::int64_t known_since = 0;
  const std::int64_t now = NowMs();
  if (now - known_since > kFreshMs) {
    known.clear();
    known_since = now;
  }
  for (const auto& [known_index, name] : known) {
    if (known_index == index) return name;
  }
  char name[IF_NAMESIZE] = {};
  if (index == 0 || ::if_indextoname(index, name) == nullptr) return {};
  if (known.size() < 64) known.emplace_back(index, name);
  return name;
}

struct Socket {
  SocketHandle handle;
  bool raw = false;
  std::uint16_t port = 0;
  std::uint32_t drops = 0;  // the kernel's running count for this socket
};

class PosixListener final : public Listener {
 public:
  Result<void> AddUdp(std::uint16_t port, const Interface* chosen) override {
    port_taken_ = false;
    const std::string name = chosen != nullptr ? chosen->name : "";
    if (Result<void> opened = Open(AF_INET, port, name); !opened) {
      return opened;
    }
    // IPv6 (the all-nodes group among others) where the kernel has it; an
    // IPv4-only machine still serves the port.
    static_cast<void>(Open(AF_INET6, port, name));
    return {};
  }

  bool raw_denied() const override { return raw_denied_; }
  bool port_taken() const override { return port_taken_; }

  Result<void> AddRaw(const Interface* chosen) override {
    raw_denied_ = false;
    SocketHandle socket(::socket(AF_PACKET,
                                 SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK,
                                 htons(kWakeEtherType)));
    if (!socket) {
      const int error = errno;
      raw_denied_ = error == EPERM || error == EACCES;
      return Fail(raw_denied_
                      ? std::string(Tr(
                            "frames of EtherType 0x0842 need the CAP_NET_RAW "
                            "privilege for a packet socket (run it as root)"))
                      : Format(Tr("cannot open a packet socket: {0}"),
                               std::strerror(error)));
    }
    if (chosen != nullptr) {
      sockaddr_ll link{};
      link.sll_family = AF_PACKET;
      link.sll_protocol = htons(kWakeEtherType);
      link.sll_ifindex = static_cast<int>(chosen->index);
      if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&link),
                 sizeof(link)) != 0) {
        return Fail(Format(Tr("cannot receive frames on {0}: {1}"),
                           chosen->name, std::strerror(errno)));
      }
    }
    EnableDropCount(socket.get());
    sockets_.push_back({std::move(socket), true, 0, 0});
    return {};
  }

  std::size_t socket_count() const override { return sockets_.size(); }

  // The running count comes with each datagram, so drops after the last
  // one read would go unseen; the socket's memory report has them all.
  std::uint64_t kernel_drops() const override {
    std::uint64_t total = 0;
    for (const Socket& socket : sockets_) {
      std::array<std::uint32_t, SK_MEMINFO_VARS> info{};
      socklen_t length = sizeof(info);
      if (::getsockopt(socket.handle.get(), SOL_SOCKET, SO_MEMINFO, info.data(),
                       &length) == 0 &&
          length > SK_MEMINFO_DROPS * sizeof(std::uint32_t)) {
        total += std::max(info[SK_MEMINFO_DROPS], socket.drops);
      } else {
        total += socket.drops;
      }
    }
    return total;
  }

  Wait Receive(int timeout_ms,
               const std::function<bool(const Received&)>& on) override {
    std::vector<pollfd> polls;
    polls.reserve(sockets_.size());
    for (const Socket& socket : sockets_) {
      polls.push_back({socket.handle.get(), POLLIN, 0});
    }
    if (interrupted != 0) return Wait::kInterrupted;
    timespec limit{};
    limit.tv_sec = timeout_ms / 1000;
    limit.tv_nsec =
        static_cast<decltype(limit.tv_nsec)>(timeout_ms % 1000) * 1000000;
    const int ready = ::ppoll(polls.data(), static_cast<nfds_t>(polls.size()),
                              timeout_ms < 0 ? nullptr : &limit, &wait_mask);
    if (interrupted != 0 || (ready < 0 && errno == EINTR)) {
      return Wait::kInterrupted;
    }
    // ppoll that finds a socket ready at once returns with the signal
    // still pending: under a flood that would be always.
    sigset_t pending;
    if (::sigpending(&pending) == 0 && (sigismember(&pending, SIGINT) == 1 ||
                                        sigismember(&pending, SIGTERM) == 1)) {
      return Wait::kInterrupted;
    }
    if (ready <= 0) return Wait::kTimedOut;
    for (std::size_t i = 0; i < polls.size(); ++i) {
      // A packet socket whose interface went down reports ENETDOWN until
      // the error is read; unread, every wait would return at once.
      if ((polls[i].revents & POLLERR) != 0) ClearError(sockets_[i]);
      if ((polls[i].revents & POLLIN) == 0) continue;
      if (!Drain(sockets_[i], on)) break;
    }
    return Wait::kReceived;
  }

 private:
  static void ClearError(const Socket& socket) {
    int error = 0;
    socklen_t length = sizeof(error);
    ::getsockopt(socket.handle.get(), SOL_SOCKET, SO_ERROR, &error, &length);
  }

  // Counts what the kernel drops, and gives a burst room to queue: the
  // kernel caps the size (net.core.rmem_max), so it stays bounded.
  static void EnableDropCount(int socket) {
    const int on = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof(on));
    const int queue_bytes = 4 << 20;
    ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &queue_bytes,
                 sizeof(queue_bytes));
  }

  Result<void> Open(int family, std::uint16_t port,
                    const std::string& interface_name) {
    SocketHandle socket(
        ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket) {
      return Fail(Format(Tr("cannot listen on UDP port {0}: {1}"), port,
                         std::strerror(errno)));
    }
    const int on = 1;
    if (!interface_name.empty() &&
        ::setsockopt(socket.get(), SOL_SOCKET, SO_BINDTODEVICE,
                     interface_name.c_str(),
                     static_cast<socklen_t>(interface_name.size())) != 0) {
      return Fail(Format(Tr("cannot listen on UDP port {0} of {1}: {2}"), port,
                         interface_name, std::strerror(errno)));
    }
    if (family == AF_INET) {
      ::setsockopt(socket.get(), IPPROTO_IP, IP_PKTINFO, &on, sizeof(on));
    } else {
      ::setsockopt(socket.get(), IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof(on));
      ::setsockopt(socket.get(), IPPROTO_IPV6, IPV6_RECVPKTINFO, &on,
                   sizeof(on));
    }
    const SocketAddress address = AnyAddress(family, port);
    if (::bind(socket.get(), address.get(),
               static_cast<socklen_t>(address.length)) != 0) {
      const int error = errno;
      port_taken_ = error == EADDRINUSE;
      return Fail(
          Format(error == EACCES
                     ? Tr("cannot listen on UDP port {0}: {1} (ports below "
                          "1024 need root)")
                     : Tr("cannot listen on UDP port {0}: {1}"),
                 port, std::strerror(error)));
    }
    EnableDropCount(socket.get());
    sockets_.push_back({std::move(socket), false, port, 0});
    return {};
  }

  // Reads what is queued on one socket, a batch at a time, until it is
  // empty or a flood has had its share; the next poll comes back to it.
  bool Drain(Socket& socket, const std::function<bool(const Received&)>& on) {
    for (int round = 0; round < kBatchesPerSocket; ++round) {
      std::array<mmsghdr, kBatch> messages{};
      std::array<iovec, kBatch> vectors{};
      std::array<sockaddr_storage, kBatch> sources{};
      for (unsigned i = 0; i < kBatch; ++i) {
        vectors[i] = {buffers_[i].data(), buffers_[i].size()};
        messages[i].msg_hdr.msg_iov = &vectors[i];
        messages[i].msg_hdr.msg_iovlen = 1;
        messages[i].msg_hdr.msg_name = &sources[i];
        messages[i].msg_hdr.msg_namelen = sizeof(sources[i]);
        messages[i].msg_hdr.msg_control = controls_[i].data();
        messages[i].msg_hdr.msg_controllen = controls_[i].size();
      }
      const int count = ::recvmmsg(socket.handle.get(), messages.data(), kBatch,
                                   MSG_TRUNC, nullptr);
      if (count <= 0) return true;
      const std::int64_t now = WallMs();
      for (int i = 0; i < count; ++i) {
        Received received;
        const msghdr& header = messages[static_cast<unsigned>(i)].msg_hdr;
        received.length = messages[static_cast<unsigned>(i)].msg_len;
        received.bytes =
            std::string_view(buffers_[static_cast<unsigned>(i)].data(),
                             std::min(received.length, kReceiveBufferSize));
        received.is_frame = socket.raw;
        received.port = socket.port;
        received.wall_ms = now;
        if (!Describe(socket, header, received)) continue;
        if (!on(received)) return false;
      }
      if (static_cast<unsigned>(count) < kBatch) return true;
    }
    return true;
  }

  // Fills in the sender and interface; false for a frame this host sent.
  static bool Describe(Socket& socket, const msghdr& header,
                       Received& received) {
    for (cmsghdr* control = CMSG_FIRSTHDR(const_cast<msghdr*>(&header));
         control != nullptr;
         control = CMSG_NXTHDR(const_cast<msghdr*>(&header), control)) {
      if (control->cmsg_level == SOL_SOCKET &&
          control->cmsg_type == SO_RXQ_OVFL) {
        std::memcpy(&socket.drops, CMSG_DATA(control), sizeof(socket.drops));
      } else if (control->cmsg_level == IPPROTO_IP &&
                 control->cmsg_type == IP_PKTINFO) {
        in_pktinfo info{};
        std::memcpy(&info, CMSG_DATA(control), sizeof(info));
        received.interface_name =
            InterfaceName(static_cast<unsigned>(info.ipi_ifindex));
      } else if (control->cmsg_level == IPPROTO_IPV6 &&
                 control->cmsg_type == IPV6_PKTINFO) {
        in6_pktinfo info{};
        std::memcpy(&info, CMSG_DATA(control), sizeof(info));
        received.interface_name = InterfaceName(info.ipi6_ifindex);
      }
    }
    const auto* source = static_cast<const sockaddr_storage*>(header.msg_name);
    char text[INET6_ADDRSTRLEN] = {};
    if (source->ss_family == AF_INET) {
      const auto* in = reinterpret_cast<const sockaddr_in*>(source);
      ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text));
      received.from = text;
      received.from_port = ntohs(in->sin_port);
    } else if (source->ss_family == AF_INET6) {
      const auto* in6 = reinterpret_cast<const sockaddr_in6*>(source);
      ::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof(text));
      received.from = text;
      // A link-local sender is reached only by way of its interface.
      if (in6->sin6_scope_id != 0) {
        const std::string scope = InterfaceName(in6->sin6_scope_id);
        received.from +=
            "%" + (scope.empty() ? std::to_string(in6->sin6_scope_id) : scope);
      }
      received.from_port = ntohs(in6->sin6_port);
    } else if (source->ss_family == AF_PACKET) {
      const auto* link = reinterpret_cast<const sockaddr_ll*>(source);
      if (link->sll_pkttype == PACKET_OUTGOING) return false;
      if (link->sll_halen == 6) {
        MacAddress mac{};
        std::memcpy(mac.data(), link->sll_addr, mac.size());
        received.from = FormatMac(mac);
      }
      received.interface_name =
          InterfaceName(static_cast<unsigned>(link->sll_ifindex));
    }
    return true;
  }

  std::vector<Socket> sockets_;
  bool raw_denied_ = false;
  bool port_taken_ = false;
  std::array<std::array<char, kReceiveBufferSize>, kBatch> buffers_{};
  struct alignas(cmsghdr) Control : std::array<char, 256> {};
  std::array<Control, kBatch> controls_{};
};

}  // namespace

std::unique_ptr<Listener> MakeListener() {
  return std::make_unique<PosixListener>();
}

void CatchInterrupts() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: ppoll returns at once
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
  sigset_t interrupts;
  sigemptyset(&interrupts);
  sigaddset(&interrupts, SIGINT);
  sigaddset(&interrupts, SIGTERM);
  ::sigprocmask(SIG_BLOCK, &interrupts, &wait_mask);
  sigdelset(&wait_mask, SIGINT);
  sigdelset(&wait_mask, SIGTERM);
}

void DoneListening() {}

}  // namespace qitong::cli::sys
