/*
 * POSIX implementation of the older system seam, which reports through Parsed results and error
 * strings. OpenSender picks OpenUdp or OpenRaw by transport. Each opener sets its socket up in a
 * fixed order and hands the owned SocketHandle to UdpSender or RawSender, whose Send retries on
 * EINTR and reports through SendResult. FindInterface combines if_nametoindex with a walk of
 * getifaddrs to fill in the MAC and the IPv4 broadcast. Name resolution, the ethers lookup, the
 * TCP probe, the monotonic clock and file reading each stand alone.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <locale.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/ether.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/frames.h"
#include "cli/system.h"
#include "cli/wake_target.h"
#include "net/socket_ops.h"

namespace qitong::cli::sys {
namespace {

using net::SocketHandle;

std::string ErrorText(int error) { return std::strerror(error); }

// Frees getifaddrs' list in one place.
class InterfaceList {
 public:
  // When getifaddrs fails, get() stays null and any walk over it sees no entries.
  InterfaceList() {
    if (::getifaddrs(&list_) != 0) list_ = nullptr;
  }
  ~InterfaceList() {
    if (list_ != nullptr) ::freeifaddrs(list_);
  }
  // Copies are deleted so that the list is freed once.
  InterfaceList(const InterfaceList&) = delete;
  InterfaceList& operator=(const InterfaceList&) = delete;
  const ifaddrs* get() const { return list_; }

 private:
  ifaddrs* list_ = nullptr;
};

bool BindToDevice(int socket, const Interface& interface, std::string& why) {
  // The length passed is the name's length, without its terminating NUL.
  if (::setsockopt(socket, SOL_SOCKET, SO_BINDTODEVICE, interface.name.c_str(),
                   static_cast<socklen_t>(interface.name.size())) == 0) {
    return true;
  }
  const int error = errno;
  why = "cannot send through " + interface.name +
        " (SO_BINDTODEVICE): " + ErrorText(error) +
        (error == EPERM ? "; this kernel wants CAP_NET_RAW for it" : "");
  return false;
}

std::uint16_t BoundPort(int socket) {
  sockaddr_storage local{};
  socklen_t length = sizeof(local);
  if (::getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) !=
      0) {
    // 0 when the local address cannot be read; local_port then reports 0.
    return 0;
  }
  if (local.ss_family == AF_INET) {
    return ntohs(reinterpret_cast<const sockaddr_in*>(&local)->sin_port);
  }
  // Any family other than AF_INET is read as IPv6, the only other family these sockets use.
  return ntohs(reinterpret_cast<const sockaddr_in6*>(&local)->sin6_port);
}

// Empty on success, otherwise the reason: the errno text for a failed send, or e.g. "only 50 of
// 102 bytes went out" for a short one.
std::string SendResult(ssize_t sent, std::size_t size, int error) {
  if (sent < 0) return ErrorText(error);
  if (static_cast<std::size_t>(sent) != size) {
    return "only " + std::to_string(sent) + " of " + std::to_string(size) +
           " bytes went out";
  }
  return {};
}

class UdpSender final : public Sender {
 public:
  // port_ is read from socket_ in the initializer, which depends on socket_ being declared, and so
  // initialized, before port_.
  UdpSender(SocketHandle socket, bool ipv6, unsigned scope)
      : socket_(std::move(socket)),
        ipv6_(ipv6),
        scope_(scope),
        port_(BoundPort(socket_.get())) {}

  std::string Send(std::uint32_t address, std::uint16_t port,
                   std::string_view bytes) override {
    sockaddr_storage target{};
    // FillWakeTarget's return value is used as the length of the address it wrote into target.
    const auto length = static_cast<socklen_t>(
        FillWakeTarget(target, ipv6_, address, port, scope_));
    ssize_t sent = 0;
    do {
      sent = ::sendto(socket_.get(), bytes.data(), bytes.size(), 0,
                      reinterpret_cast<const sockaddr*>(&target), length);
    } while (sent < 0 && errno == EINTR);
    return SendResult(sent, bytes.size(), errno);
  }

  std::uint16_t local_port() const override { return port_; }

 private:
  SocketHandle socket_;
  bool ipv6_;
  unsigned scope_;
  std::uint16_t port_;
};

class RawSender final : public Sender {
 public:
  RawSender(SocketHandle socket, unsigned index)
      : socket_(std::move(socket)), index_(index) {}

  std::string Send(std::uint32_t, std::uint16_t,
                   std::string_view frame) override {
    // The frame's first six bytes, its destination MAC, are the link-layer destination; address
    // and port are not used.
    sockaddr_ll target{};
    target.sll_family = AF_PACKET;
    target.sll_protocol = htons(kWakeEtherType);
    target.sll_ifindex = static_cast<int>(index_);
    target.sll_halen = ETH_ALEN;
    std::memcpy(target.sll_addr, frame.data(), ETH_ALEN);
    ssize_t sent = 0;
    do {
      sent =
          ::sendto(socket_.get(), frame.data(), frame.size(), 0,
                   reinterpret_cast<const sockaddr*>(&target), sizeof(target));
    } while (sent < 0 && errno == EINTR);
    return SendResult(sent, frame.size(), errno);
  }

  std::uint16_t local_port() const override { return 0; }

 private:
  SocketHandle socket_;
  unsigned index_;
};

// A short form for the many failures of the openers below.
Parsed<std::unique_ptr<Sender>> Fail(std::string why) {
  return Parsed<std::unique_ptr<Sender>>::Fail(std::move(why));
}

// The steps run in order: device binding first, then broadcast permission for IPv4 or the
// multicast interface for IPv6, and only then bind. A failure at any step returns the reason, and
// SocketHandle closes the socket.
Parsed<std::unique_ptr<Sender>> OpenUdp(bool ipv6, const Interface* interface) {
  const int family = ipv6 ? AF_INET6 : AF_INET;
  SocketHandle socket(::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!socket) {
    return Fail(std::string("cannot open a UDP") + (ipv6 ? "v6" : "") +
                " socket: " + ErrorText(errno));
  }
  std::string why;
  if (interface != nullptr && !BindToDevice(socket.get(), *interface, why)) {
    return Fail(why);
  }
  const int on = 1;
  if (!ipv6 && ::setsockopt(socket.get(), SOL_SOCKET, SO_BROADCAST, &on,
                            sizeof(on)) != 0) {
    return Fail("cannot allow broadcasts (SO_BROADCAST): " + ErrorText(errno));
  }
  unsigned scope = 0;
  // IPv6 without an interface keeps scope 0; with one, its index is both the multicast interface
  // and the scope handed to UdpSender.
  if (ipv6 && interface != nullptr) {
    scope = interface->index;
    if (::setsockopt(socket.get(), IPPROTO_IPV6, IPV6_MULTICAST_IF, &scope,
                     sizeof(scope)) != 0) {
      return Fail("cannot send IPv6 multicast on " + interface->name + ": " +
                  ErrorText(errno));
    }
  }
  // Port 0: the kernel picks a free ephemeral port, so the window's fixed
  // port stays free and both programs run at once.
  sockaddr_storage local{};
  // The zeroed storage leaves the wildcard address and port 0.
  socklen_t length = 0;
  if (ipv6) {
    reinterpret_cast<sockaddr_in6*>(&local)->sin6_family = AF_INET6;
    length = sizeof(sockaddr_in6);
  } else {
    reinterpret_cast<sockaddr_in*>(&local)->sin_family = AF_INET;
    length = sizeof(sockaddr_in);
  }
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&local), length) !=
      0) {
    return Fail("cannot bind an ephemeral UDP port: " + ErrorText(errno));
  }
  return Parsed<std::unique_ptr<Sender>>::Ok(
      std::make_unique<UdpSender>(std::move(socket), ipv6, scope));
}

// The protocol number ties the packet socket to the wake EtherType; EPERM or EACCES means the
// privilege is missing.
Parsed<std::unique_ptr<Sender>> OpenRaw(const Interface& interface) {
  SocketHandle socket(
      ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(kWakeEtherType)));
  if (!socket) {
    const int error = errno;
    if (error == EPERM || error == EACCES) {
      return Fail(
          "--raw needs the CAP_NET_RAW privilege for a packet socket (run it "
          "as root)");
    }
    return Fail("cannot open a packet socket: " + ErrorText(error));
  }
  return Parsed<std::unique_ptr<Sender>>::Ok(
      std::make_unique<RawSender>(std::move(socket), interface.index));
}

}  // namespace

Parsed<Interface> FindInterface(std::string_view name) {
  Interface found;
  found.name = std::string(name);
  // if_nametoindex returns 0 for a name the kernel does not know, so an unknown name fails before
  // any address walk.
  found.index = ::if_nametoindex(found.name.c_str());
  if (found.index == 0) {
    return Parsed<Interface>::Fail("no network interface is called " +
                                   Quoted(name));
  }
  // If getifaddrs fails, the interface is still returned with its index but with no MAC or
  // broadcast; the address field is never filled in here.
  InterfaceList list;
  for (const ifaddrs* entry = list.get(); entry != nullptr;
       entry = entry->ifa_next) {
    // getifaddrs lists one entry per address, so the walk keeps only entries of this name that
    // carry an address.
    if (entry->ifa_addr == nullptr || found.name != entry->ifa_name) continue;
    // Once a broadcast is set, later IPv4 entries are skipped, so the first one that qualifies
    // wins.
    if (entry->ifa_addr->sa_family == AF_PACKET) {
      const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
      // Only a six-byte hardware address is taken as a MAC; for other link types mac stays empty.
      if (link->sll_halen == ETH_ALEN) {
        MacAddress mac{};
        std::memcpy(mac.data(), link->sll_addr, mac.size());
        found.mac = mac;
      }
    } else if (entry->ifa_addr->sa_family == AF_INET && !found.broadcast &&
               (entry->ifa_flags & IFF_BROADCAST) != 0 &&
               entry->ifa_netmask != nullptr) {
      // From address and mask: the broadcast the kernel reports is whatever
      // the address was configured with, and `ip addr add` sets none.
      const std::uint32_t address =
          ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)
                    ->sin_addr.s_addr);
      const std::uint32_t mask =
          ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)
                    ->sin_addr.s_addr);
      // /31 and /32 have no broadcast address.
      if ((~mask) > 1) found.broadcast = address | ~mask;
    }
  }
  return Parsed<Interface>::Ok(std::move(found));
}

Parsed<std::uint32_t> ResolveIpv4(std::string_view host) {
  // A dotted IPv4 address is taken as written, without a lookup.
  if (const std::optional<std::uint32_t> address = ParseIpv4(host)) {
    return Parsed<std::uint32_t>::Ok(*address);
  }
  // Text that is neither an address nor a host name fails here, before any resolver call.
  if (!IsHostName(host)) {
    return Parsed<std::uint32_t>::Fail(Quoted(host) +
                                       " is not an IPv4 address or host name");
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // SOCK_DGRAM keeps each address from coming back once per socket type.
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  const std::string name(host);
  // An internationalized name goes to DNS in its xn-- form. glibc's AI_IDN
  // reads the name in the locale's character set, so the call runs in a
  // UTF-8 one: arguments are UTF-8 whatever LANG says (cron sets none).
  const bool international = !IsAscii(name);
  locale_t utf8 = static_cast<locale_t>(nullptr);
  locale_t previous = static_cast<locale_t>(nullptr);
  if (international) {
    hints.ai_flags |= AI_IDN;
    utf8 =
        ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    // uselocale affects only this thread and returns the old locale, which is restored right after
    // getaddrinfo; if C.UTF-8 is missing, the lookup runs in the current locale.
    if (utf8 != static_cast<locale_t>(nullptr)) previous = ::uselocale(utf8);
  }
  const int status = ::getaddrinfo(name.c_str(), nullptr, &hints, &found);
  if (utf8 != static_cast<locale_t>(nullptr)) {
    ::uselocale(previous);
    ::freelocale(utf8);
  }
  if (status != 0 || found == nullptr) {
    return Parsed<std::uint32_t>::Fail("cannot find the IPv4 address of " +
                                       Quoted(host) + ": " +
                                       ::gai_strerror(status));
  }
  // Only the first result is used, in host byte order.
  const std::uint32_t address = ntohl(
      reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
  ::freeaddrinfo(found);
  return Parsed<std::uint32_t>::Ok(address);
}

std::optional<MacAddress> LookUpEthers(std::string_view name) {
  const std::string host(name);
  ether_addr found{};
  // ether_hostton returns 0 only when the name is found; its six octets are copied as they stand.
  if (::ether_hostton(host.c_str(), &found) != 0) return std::nullopt;
  MacAddress mac{};
  std::memcpy(mac.data(), found.ether_addr_octet, mac.size());
  return mac;
}

Parsed<std::unique_ptr<Sender>> OpenSender(Transport transport,
                                           const Interface* interface) {
  switch (transport) {
    case Transport::kUdp4:
      return OpenUdp(false, interface);
    case Transport::kUdp6:
      return OpenUdp(true, interface);
    case Transport::kRaw:
      // Precondition: interface is non-null for kRaw, since the frame socket needs its index.
      return OpenRaw(*interface);
  }
  // Reached only for a value outside the three enumerators.
  return Fail("unknown transport");
}

Probe TryConnect(std::uint32_t address, std::uint16_t port, int timeout_ms) {
  // The socket is non-blocking, so connect returns at once and the wait is bounded by poll's
  // timeout.
  SocketHandle socket(
      ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!socket) return Probe::kNotYet;
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(port);
  target.sin_addr.s_addr = htonl(address);
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&target),
                sizeof(target)) == 0) {
    // An immediate success, as loopback can give, needs no wait.
    return Probe::kAccepted;
  }
  // Any other connect error, such as an unreachable network, means not yet.
  if (errno != EINPROGRESS) return Probe::kNotYet;
  pollfd watch{socket.get(), POLLOUT, 0};
  int ready = 0;
  do {
    // A negative timeout_ms makes poll wait without a limit; 0 checks once.
    ready = ::poll(&watch, 1, timeout_ms);
  } while (ready < 0 && errno == EINTR);
  // A timeout, which poll reports as 0, or a poll failure counts as not yet.
  if (ready <= 0) return Probe::kNotYet;
  int error = 0;
  socklen_t length = sizeof(error);
  ::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &length);
  // Writable with SO_ERROR 0 means the handshake completed; a refusal also counts as not yet,
  // since this Probe has only two values. SocketHandle closes the socket on return.
  return error == 0 ? Probe::kAccepted : Probe::kNotYet;
}

std::int64_t NowMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  // e.g. 5 s and 250000000 ns give 5250 ms.
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void SleepMs(std::int64_t ms) {
  if (ms <= 0) return;
  timespec pause{};
  // e.g. 1500 ms becomes 1 s and 500000000 ns; after a signal, nanosleep leaves the time still
  // owed in pause, so only that is slept.
  pause.tv_sec = static_cast<time_t>(ms / 1000);
  pause.tv_nsec = static_cast<decltype(pause.tv_nsec)>(ms % 1000 * 1000000);
  while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

// The shown code never reports a reason here; the privilege for frames is checked when OpenRaw
// opens its socket.
std::optional<std::string> WhyNoFrames() { return std::nullopt; }

// isatty returns 1 only for a terminal.
bool StderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

Parsed<std::string> ReadWholeFile(const std::string& path) {
  const bool standard_input = path == "-";
  // Standard input is used as it is and is not closed afterwards.
  const int fd = standard_input ? STDIN_FILENO
                                : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return Parsed<std::string>::Fail("cannot read " + path + ": " +
                                     ErrorText(errno));
  }
  std::string contents;
  char buffer[65536];
  ssize_t got = 0;
  // Reads to end of file with no size limit, growing the string by append as chunks arrive.
  while ((got = ::read(fd, buffer, sizeof(buffer))) != 0) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    contents.append(buffer, static_cast<std::size_t>(got));
  }
  // errno is saved before close can change it; it matters only when the last read failed.
  const int error = errno;
  if (!standard_input) ::close(fd);
  // got holds the last read's result: 0 at end of file, negative after a failed read.
  if (got < 0) {
    return Parsed<std::string>::Fail(
        "cannot read " +
        (standard_input ? std::string("standard input") : path) + ": " +
        ErrorText(error));
  }
  return Parsed<std::string>::Ok(std::move(contents));
}

}  // namespace qitong::cli::sys
