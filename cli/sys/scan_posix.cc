// scan on Linux. As root (CAP_NET_RAW): ARP requests of our own on a
// datagram packet socket, and every reply read, so that two MACs for one
// address are both seen. Otherwise the kernel resolves: an empty datagram
// to each address's discard port makes it ask, and its neighbour table's
// changes, read from netlink (libmnl), say what it learned.
#include <libmnl/libmnl.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <linux/neighbour.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <unordered_set>

#include "cli/core/arp.h"
#include "cli/core/scan_pace.h"
#include "cli/sys/clock.h"
#include "cli/sys/files.h"
#include "cli/sys/scan.h"
#include "cli/sys/socket.h"
#include "cli/util/translate.h"

namespace qitong::cli::sys {
namespace {

// Waits for `fd` to be readable until `until_us`, to the microsecond: the
// pace between requests is a few of them. False when it is not.
bool Readable(int fd, std::int64_t until_us) {
  pollfd watch{fd, POLLIN, 0};
  int ready = 0;
  do {
    const std::int64_t left = UsUntil(until_us);
    const timespec timeout{static_cast<time_t>(left / 1'000'000),
                           static_cast<long>(left % 1'000'000 * 1000)};
    ready = ::ppoll(&watch, 1, &timeout, nullptr);
  } while (ready < 0 && errno == EINTR);
  return ready > 0;
}

// Reads in one Wait at most: a flood of replies does not hold up the
// requests still to go.
constexpr int kMostReadsARound = 1024;

class ArpScanner final : public Scanner {
 public:
  ArpScanner(SocketHandle socket, const ScanLink& link)
      : socket_(std::move(socket)), link_(link) {}

  AskSent Ask(std::uint32_t address) override {
    const std::string request = ArpRequest(*link_.mac, link_.source, address);
    sockaddr_ll to{};
    to.sll_family = AF_PACKET;
    to.sll_protocol = htons(kArpEtherType);
    to.sll_ifindex = static_cast<int>(link_.index);
    to.sll_halen = 6;
    std::fill_n(to.sll_addr, 6, 0xFF);
    ssize_t sent = 0;
    do {
      sent =
          ::sendto(socket_.get(), request.data(), request.size(), MSG_DONTWAIT,
                   reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    } while (sent < 0 && errno == EINTR);
    if (sent >= 0) return AskSent::kOut;
    if (errno == EAGAIN || errno == ENOBUFS) return AskSent::kBusy;
    if (errno == ENETDOWN || errno == ENXIO || errno == ENODEV) {
      return AskSent::kLinkDown;
    }
    return AskSent::kOut;
  }

  std::vector<ScanReply> Wait(std::int64_t until_us) override {
    std::vector<ScanReply> replies;
    if (!Readable(socket_.get(), until_us)) return replies;
    char buffer[1500];
    for (int read = 0; read < kMostReadsARound; ++read) {
      sockaddr_ll from{};
      socklen_t from_length = sizeof(from);
      const ssize_t got =
          ::recvfrom(socket_.get(), buffer, sizeof(buffer), MSG_DONTWAIT,
                     reinterpret_cast<sockaddr*>(&from), &from_length);
      if (got < 0) {
        if (errno == EINTR) continue;
        // The interface went down or away: nothing more will come.
        if (errno == ENETDOWN || errno == ENXIO || errno == ENODEV) {
          link_down_ = true;
        }
        break;  // drained (EAGAIN)
      }
      if (from.sll_pkttype == PACKET_OUTGOING) continue;
      const std::optional<ArpAnswer> answer =
          ReadArpReply(std::string_view(buffer, static_cast<std::size_t>(got)),
                       link_.source);
      if (answer)
        replies.push_back({answer->address, answer->mac, false, NowUs()});
    }
    return replies;
  }

  ScanMethod method() const override { return ScanMethod::kArp; }
  bool LinkDown() const override { return link_down_; }

 private:
  SocketHandle socket_;
  ScanLink link_;
  bool link_down_ = false;
};

// Nothing when the user may not open a packet socket (or the link has no
// MAC to ask from): the kernel's way is taken then.
std::unique_ptr<Scanner> OpenArpScanner(const ScanLink& link) {
  if (!link.mac) return nullptr;
  SocketHandle socket(
      ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(kArpEtherType)));
  if (!socket) return nullptr;
  sockaddr_ll local{};
  local.sll_family = AF_PACKET;
  local.sll_protocol = htons(kArpEtherType);
  local.sll_ifindex = static_cast<int>(link.index);
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&local),
             sizeof(local)) != 0) {
    return nullptr;
  }
  // A /16's replies arrive faster than a small buffer is read.
  static_cast<void>(SetIntOption(socket, SOL_SOCKET, SO_RCVBUF, 1 << 21));
  return std::make_unique<ArpScanner>(std::move(socket), link);
}

// Large enough for any message the kernel sends in one piece.
constexpr std::size_t kNetlinkBuffer = 32768;

struct MnlClose {
  void operator()(mnl_socket* socket) const { mnl_socket_close(socket); }
};
using Netlink = std::unique_ptr<mnl_socket, MnlClose>;

Netlink OpenNetlink(unsigned groups) {
  Netlink netlink(mnl_socket_open2(NETLINK_ROUTE, SOCK_CLOEXEC));
  if (netlink &&
      mnl_socket_bind(netlink.get(), groups, MNL_SOCKET_AUTOPID) < 0) {
    netlink.reset();
  }
  return netlink;
}

// One neighbour entry of a netlink message: its address, state and MAC.
struct Neighbour {
  unsigned index = 0;
  std::uint32_t address = 0;
  std::uint16_t state = 0;
  std::optional<MacAddress> mac;
};

std::optional<Neighbour> ReadNeighbour(const nlmsghdr* message) {
  if (message->nlmsg_type != RTM_NEWNEIGH ||
      mnl_nlmsg_get_payload_len(message) < sizeof(ndmsg)) {
    return std::nullopt;
  }
  const auto* entry = static_cast<const ndmsg*>(mnl_nlmsg_get_payload(message));
  if (entry->ndm_family != AF_INET) return std::nullopt;
  Neighbour neighbour;
  neighbour.index = static_cast<unsigned>(entry->ndm_ifindex);
  neighbour.state = entry->ndm_state;
  struct Found {
    Neighbour* neighbour;
    bool has_address;
  } found{&neighbour, false};
  mnl_attr_parse(
      message, sizeof(ndmsg),
      [](const nlattr* attribute, void* data) {
        auto* into = static_cast<Found*>(data);
        const auto* payload =
            static_cast<const std::uint8_t*>(mnl_attr_get_payload(attribute));
        const std::uint16_t length = mnl_attr_get_payload_len(attribute);
        if (mnl_attr_get_type(attribute) == NDA_DST && length == 4) {
          into->neighbour->address = (std::uint32_t{payload[0]} << 24) |
                                     (std::uint32_t{payload[1]} << 16) |
                                     (std::uint32_t{payload[2]} << 8) |
                                     payload[3];
          into->has_address = true;
        } else if (mnl_attr_get_type(attribute) == NDA_LLADDR && length == 6) {
          MacAddress mac;
          std::copy_n(payload, 6, mac.begin());
          into->neighbour->mac = mac;
        }
        return MNL_CB_OK;
      },
      &found);
  if (!found.has_address) return std::nullopt;
  return neighbour;
}

constexpr std::uint16_t kConfirmed = NUD_REACHABLE | NUD_PERMANENT;

class NeighbourScanner final : public Scanner {
 public:
  NeighbourScanner(Netlink events, SocketHandle udp, const ScanLink& link)
      : events_(std::move(events)), link_(link) {
    udp_.push_back(std::move(udp));
  }

  // Entries the kernel has confirmed already: asking again changes
  // nothing it would tell.
  void Load(const std::vector<Neighbour>& table) {
    for (const Neighbour& neighbour : table) {
      if (neighbour.index == link_.index && neighbour.mac &&
          (neighbour.state & kConfirmed) != 0) {
        known_.push_back(neighbour);
      }
    }
  }

  AskSent Ask(std::uint32_t address) override {
    asked_.insert(address);
    for (const Neighbour& neighbour : known_) {
      if (neighbour.address == address) {
        pending_.push_back({address, *neighbour.mac, false, NowUs()});
        return AskSent::kOut;
      }
    }
    const SocketAddress to = Ipv4Address(address, 9);  // discard
    // Each datagram waits in the kernel's queue, charged to its socket,
    // until the address is resolved or given up (seconds): a few hundred
    // fill one socket's send buffer, so more sockets carry the rest.
    for (std::size_t tried = 0;; ++tried) {
      if (tried == udp_.size()) {
        if (udp_.size() >= kMostSockets) return AskSent::kBusy;
        SocketHandle more = OpenSocket(AF_INET, SOCK_DGRAM);
        if (!more) return AskSent::kBusy;
        udp_.push_back(std::move(more));
        next_ = udp_.size() - 1;
      }
      const SocketHandle& udp = udp_[next_];
      ssize_t sent = 0;
      do {
        sent = ::sendto(udp.get(), "", 0, MSG_DONTWAIT, to.get(),
                        static_cast<socklen_t>(to.length));
      } while (sent < 0 && errno == EINTR);
      if (sent >= 0 || (errno != EAGAIN && errno != ENOBUFS)) {
        return AskSent::kOut;
      }
      next_ = (next_ + 1) % udp_.size();
    }
  }

  std::vector<ScanReply> Wait(std::int64_t until_us) override {
    std::vector<ScanReply> replies;
    replies.swap(pending_);
    if (!replies.empty()) until_us = 0;
    const int fd = mnl_socket_get_fd(events_.get());
    if (!Readable(fd, until_us)) return replies;
    std::vector<char> buffer(kNetlinkBuffer);
    for (int read = 0; read < kMostReadsARound; ++read) {
      const ssize_t got =
          ::recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
      if (got < 0) {
        if (errno == EINTR) continue;
        break;  // drained; ENOBUFS: changes were lost, the tries cover it
      }
      auto left = static_cast<int>(got);
      for (auto* message = reinterpret_cast<const nlmsghdr*>(buffer.data());
           mnl_nlmsg_ok(message, left);
           message = mnl_nlmsg_next(message, &left)) {
        AddReplyFrom(message, replies);
      }
    }
    return replies;
  }

  ScanMethod method() const override { return ScanMethod::kNeighbour; }
  int RequestsPerAsk() const override { return requests_per_ask_; }
  void set_requests_per_ask(int count) { requests_per_ask_ = count; }

 private:
  // A change of an asked address's entry that settles it, as a reply.
  void AddReplyFrom(const nlmsghdr* message,
                    std::vector<ScanReply>& replies) const {
    const std::optional<Neighbour> neighbour = ReadNeighbour(message);
    if (!neighbour || neighbour->index != link_.index ||
        !asked_.contains(neighbour->address)) {
      return;
    }
    if ((neighbour->state & kConfirmed) != 0 && neighbour->mac) {
      replies.push_back({neighbour->address, *neighbour->mac, false, NowUs()});
    } else if ((neighbour->state & NUD_FAILED) != 0) {
      replies.push_back({neighbour->address, MacAddress{}, true, NowUs()});
    }
  }

  // Enough for thousands of addresses in the kernel's queue at once.
  static constexpr std::size_t kMostSockets = 16;

  Netlink events_;
  std::vector<SocketHandle> udp_;  // sent round, from next_
  std::size_t next_ = 0;
  ScanLink link_;
  std::vector<Neighbour> known_;
  std::unordered_set<std::uint32_t> asked_;
  std::vector<ScanReply> pending_;
  int requests_per_ask_ = 3;  // the kernel's default
};

// The kernel's mcast_solicit for the interface: what it sends for each
// address it resolves.
std::optional<int> SolicitCount(unsigned index) {
  char name[IF_NAMESIZE] = {};
  if (::if_indextoname(index, name) == nullptr) return std::nullopt;
  const Result<std::string> text = ReadWholeFile(
      std::string("/proc/sys/net/ipv4/neigh/") + name + "/mcast_solicit", 16);
  if (!text) return std::nullopt;
  return ReadSolicitCount(*text);
}

// The kernel's IPv4 neighbour table, whole.
Result<std::vector<Neighbour>> DumpNeighbours() {
  Netlink netlink = OpenNetlink(0);
  if (!netlink) {
    return Fail(
        Format(Tr("cannot open a netlink socket: {0}"), std::strerror(errno)));
  }
  std::vector<char> buffer(kNetlinkBuffer);
  nlmsghdr* request = mnl_nlmsg_put_header(buffer.data());
  request->nlmsg_type = RTM_GETNEIGH;
  request->nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request->nlmsg_seq = 1;
  auto* entry =
      static_cast<ndmsg*>(mnl_nlmsg_put_extra_header(request, sizeof(ndmsg)));
  entry->ndm_family = AF_INET;
  if (mnl_socket_sendto(netlink.get(), request, request->nlmsg_len) < 0) {
    return Fail(Format(Tr("cannot read the neighbour table: {0}"),
                       std::strerror(errno)));
  }
  std::vector<Neighbour> table;
  const unsigned port = mnl_socket_get_portid(netlink.get());
  for (;;) {
    const ssize_t got =
        mnl_socket_recvfrom(netlink.get(), buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return Fail(Format(Tr("cannot read the neighbour table: {0}"),
                         std::strerror(errno)));
    }
    const int run = mnl_cb_run(
        buffer.data(), static_cast<std::size_t>(got), 1, port,
        [](const nlmsghdr* message, void* data) {
          if (auto neighbour = ReadNeighbour(message)) {
            static_cast<std::vector<Neighbour>*>(data)->push_back(*neighbour);
          }
          return MNL_CB_OK;
        },
        &table);
    if (run == MNL_CB_STOP) return table;
    if (run == MNL_CB_ERROR) {
      return Fail(Format(Tr("cannot read the neighbour table: {0}"),
                         std::strerror(errno)));
    }
  }
}

Result<std::unique_ptr<Scanner>> OpenNeighbourScanner(const ScanLink& link) {
  // Listening first, then the table: no change between the two is lost.
  Netlink events = OpenNetlink(RTMGRP_NEIGH);
  if (!events) {
    return Fail(Format(Tr("cannot watch the neighbour table (netlink): {0}"),
                       std::strerror(errno)));
  }
  const int size = 1 << 21;
  static_cast<void>(::setsockopt(mnl_socket_get_fd(events.get()), SOL_SOCKET,
                                 SO_RCVBUF, &size, sizeof(size)));
  SocketHandle udp = OpenSocket(AF_INET, SOCK_DGRAM);
  if (!udp) {
    return Fail(Format(Tr("cannot open a UDP socket: {0}"), LastSocketError()));
  }
  Result<std::vector<Neighbour>> table = DumpNeighbours();
  if (!table) return Fail(table.error());
  auto scanner = std::make_unique<NeighbourScanner>(std::move(events),
                                                    std::move(udp), link);
  scanner->Load(*table);
  if (const std::optional<int> count = SolicitCount(link.index)) {
    scanner->set_requests_per_ask(*count);
  }
  return std::unique_ptr<Scanner>(std::move(scanner));
}

}  // namespace

Result<std::unique_ptr<Scanner>> OpenScanner(const ScanLink& link) {
  if (std::unique_ptr<Scanner> arp = OpenArpScanner(link)) return arp;
  return OpenNeighbourScanner(link);
}

std::optional<std::string> InterfaceToward(std::uint32_t address) {
  Netlink netlink = OpenNetlink(0);
  if (!netlink) return std::nullopt;
  std::vector<char> buffer(kNetlinkBuffer);
  nlmsghdr* request = mnl_nlmsg_put_header(buffer.data());
  request->nlmsg_type = RTM_GETROUTE;
  request->nlmsg_flags = NLM_F_REQUEST;
  request->nlmsg_seq = 1;
  auto* route =
      static_cast<rtmsg*>(mnl_nlmsg_put_extra_header(request, sizeof(rtmsg)));
  route->rtm_family = AF_INET;
  route->rtm_dst_len = 32;
  mnl_attr_put_u32(request, RTA_DST, htonl(address));
  if (mnl_socket_sendto(netlink.get(), request, request->nlmsg_len) < 0) {
    return std::nullopt;
  }
  const ssize_t got =
      mnl_socket_recvfrom(netlink.get(), buffer.data(), buffer.size());
  if (got < 0) return std::nullopt;
  unsigned index = 0;
  const int run = mnl_cb_run(
      buffer.data(), static_cast<std::size_t>(got), 1,
      mnl_socket_get_portid(netlink.get()),
      [](const nlmsghdr* message, void* data) {
        return mnl_attr_parse(
            message, sizeof(rtmsg),
            [](const nlattr* attribute, void* out) {
              if (mnl_attr_get_type(attribute) == RTA_OIF &&
                  mnl_attr_validate(attribute, MNL_TYPE_U32) >= 0) {
                *static_cast<unsigned*>(out) = mnl_attr_get_u32(attribute);
              }
              return MNL_CB_OK;
            },
            data);
      },
      &index);
  char name[IF_NAMESIZE] = {};
  if (run == MNL_CB_ERROR || index == 0 ||
      ::if_indextoname(index, name) == nullptr) {
    return std::nullopt;
  }
  return std::string(name);
}

}  // namespace qitong::cli::sys
