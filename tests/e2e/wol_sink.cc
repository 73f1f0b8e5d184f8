// Prints every wake datagram or frame that reaches this namespace, one line
// each, until killed: UDP over IPv4 and IPv6 on the ports given, and
// Ethernet frames of EtherType 0x0842 on every interface.
//
//   udp4 if=qw1 from=192.0.2.1:40000 to=192.0.2.255 port=9 len=102 hex=ff..
//   udp6 if=qw1 from=fe80::1 to=ff02::1 port=9 len=102 hex=ff..
//   raw if=qw1 dst=ff:ff:ff:ff:ff:ff src=02:..:01 len=102 hex=ff..
//
// With --tcp PORT DELAY_MS it is instead a machine that boots: after the
// delay it accepts (and closes) TCP connections on PORT.
#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The raw socket in main is opened for this EtherType only, so it sees no other frames.
constexpr int kWakeEtherType = 0x0842;

// main keeps listeners in the same order as the pollfd array, so index i in one matches index i in
// the other.
struct Listener {
  int fd;
  int family;  // AF_INET, AF_INET6 or AF_PACKET
  // The port shown on udp lines. It is 0 for the packet socket.
  int port;
};

// Writes two lowercase hex digits per byte. The pair buffer holds those two digits plus the
// terminator.
std::string Hex(const unsigned char* bytes, std::size_t size) {
  std::string out;
  char pair[4];
  for (std::size_t i = 0; i < size; ++i) {
    static_cast<void>(std::snprintf(pair, sizeof(pair), "%02x", bytes[i]));
    out += pair;
  }
  return out;
}

// Reads exactly six bytes. ReadFrame passes the frame start for the destination and frame+6 for
// the source.
std::string Mac(const unsigned char* bytes) {
  char text[18];
  static_cast<void>(std::snprintf(
      text, sizeof(text), "%02x:%02x:%02x:%02x:%02x:%02x", bytes[0], bytes[1],
      bytes[2], bytes[3], bytes[4], bytes[5]));
  return text;
}

// Returns "?" both for index 0 (no pktinfo was seen) and for an index with no interface.
std::string InterfaceName(unsigned index) {
  char name[IF_NAMESIZE] = "?";
  if (::if_indextoname(index, name) == nullptr) return "?";
  return name;
}

// The zero-filled storage binds the wildcard address. The function returns the bound fd, or -1
// after closing the socket.
int Open(int family, int port) {
  const int fd = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int on = 1;
  sockaddr_storage local{};
  socklen_t length = 0;
  if (family == AF_INET) {
    ::setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof(on));
    auto* v4 = reinterpret_cast<sockaddr_in*>(&local);
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<std::uint16_t>(port));
    length = sizeof(*v4);
  } else {
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof(on));
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_RECVPKTINFO, &on, sizeof(on));
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&local);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<std::uint16_t>(port));
    length = sizeof(*v6);
  }
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), length) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void ReadUdp(const Listener& listener) {
  unsigned char buffer[70000];
  sockaddr_storage from{};
  iovec io{buffer, sizeof(buffer)};
  alignas(cmsghdr) char control[256];
  msghdr message{};
  message.msg_name = &from;
  message.msg_namelen = sizeof(from);
  message.msg_iov = &io;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof(control);
  const ssize_t size = ::recvmsg(listener.fd, &message, 0);
  if (size < 0) return;
  char source[INET6_ADDRSTRLEN] = "?";
  char destination[INET6_ADDRSTRLEN] = "?";
  unsigned index = 0;
  int source_port = 0;
  // Whichever pktinfo arrives sets the destination and interface. Without one, to= prints "?" and
  // if= prints "?".
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr;
       c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
      const auto* info = reinterpret_cast<const in_pktinfo*>(CMSG_DATA(c));
      ::inet_ntop(AF_INET, &info->ipi_addr, destination, sizeof(destination));
      index = static_cast<unsigned>(info->ipi_ifindex);
    } else if (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_PKTINFO) {
      const auto* info = reinterpret_cast<const in6_pktinfo*>(CMSG_DATA(c));
      ::inet_ntop(AF_INET6, &info->ipi6_addr, destination, sizeof(destination));
      index = info->ipi6_ifindex;
    }
  }
  // Each socket receives only its own family, so the listener's family decides how to read from.
  if (listener.family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&from);
    ::inet_ntop(AF_INET, &v4->sin_addr, source, sizeof(source));
    source_port = ntohs(v4->sin_port);
  } else {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&from);
    ::inet_ntop(AF_INET6, &v6->sin6_addr, source, sizeof(source));
    source_port = ntohs(v6->sin6_port);
  }
  std::printf("%s if=%s from=%s:%d to=%s port=%d len=%zd hex=%s\n",
              listener.family == AF_INET ? "udp4" : "udp6",
              InterfaceName(index).c_str(), source, source_port, destination,
              listener.port, size,
              Hex(buffer, static_cast<std::size_t>(size)).c_str());
}

void ReadFrame(const Listener& listener) {
  unsigned char frame[70000];
  sockaddr_ll from{};
  socklen_t length = sizeof(from);
  const ssize_t size = ::recvfrom(listener.fd, frame, sizeof(frame), 0,
                                  reinterpret_cast<sockaddr*>(&from), &length);
  // The first 14 bytes are the Ethernet header: 6 destination, 6 source and 2 type. Shorter frames
  // and this host's own outgoing copies are skipped. len counts only the payload, e.g. a 116-byte
  // frame prints len=102.
  if (size < 14 || from.sll_pkttype == PACKET_OUTGOING) return;
  std::printf("raw if=%s dst=%s src=%s len=%zd hex=%s\n",
              InterfaceName(static_cast<unsigned>(from.sll_ifindex)).c_str(),
              Mac(frame).c_str(), Mac(frame + 6).c_str(), size - 14,
              Hex(frame + 14, static_cast<std::size_t>(size - 14)).c_str());
}

int ListenTcpAfter(int port, int delay_ms) {
  ::usleep(static_cast<useconds_t>(delay_ms) * 1000U);
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 ||
      ::listen(fd, 16) != 0) {
    std::perror("wol_sink: tcp");
    return 1;
  }
  std::puts("listening");
  static_cast<void>(std::fflush(stdout));
  for (;;) {
    // Only whether a connection succeeds matters, so each accepted client is closed at once.
    const int client = ::accept(fd, nullptr, nullptr);
    if (client >= 0) ::close(client);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--tcp") {
    return ListenTcpAfter(std::atoi(argv[2]), std::atoi(argv[3]));
  }
  std::vector<Listener> listeners;
  for (int i = 1; i < argc; ++i) {
    // atoi turns non-numeric text into 0, and binding port 0 takes a kernel-chosen port.
    const int port = std::atoi(argv[i]);
    for (const int family : {AF_INET, AF_INET6}) {
      const int fd = Open(family, port);
      if (fd < 0) {
        static_cast<void>(
            std::fprintf(stderr, "wol_sink: cannot listen on port %d (%s)\n",
                         port, family == AF_INET ? "IPv4" : "IPv6"));
        // Failing on IPv4 is fatal, while failing on IPv6 only warns, e.g. on a host without IPv6.
        if (family == AF_INET) return 1;
        continue;
      }
      listeners.push_back({fd, family, port});
    }
  }
  // AF_PACKET wants the protocol in network byte order. If the socket cannot be made, only UDP is
  // watched.
  const int raw =
      ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(kWakeEtherType));
  if (raw >= 0) {
    listeners.push_back({raw, AF_PACKET, 0});
  } else {
    static_cast<void>(
        std::fprintf(stderr, "wol_sink: no packet socket: frames go unseen\n"));
  }
  // "ready" comes only after every bind, so a script that waits for it never sends too early.
  std::puts("ready");
  static_cast<void>(std::fflush(stdout));
  std::vector<pollfd> watch;
  watch.reserve(listeners.size());
  for (const Listener& listener : listeners) {
    watch.push_back({listener.fd, POLLIN, 0});
  }
  for (;;) {
    // A timeout of -1 blocks until input arrives, and errors such as EINTR are retried.
    if (::poll(watch.data(), watch.size(), -1) < 0) continue;
    for (std::size_t i = 0; i < watch.size(); ++i) {
      if ((watch[i].revents & POLLIN) == 0) continue;
      if (listeners[i].family == AF_PACKET) {
        ReadFrame(listeners[i]);
      } else {
        ReadUdp(listeners[i]);
      }
    }
    // Flushing once per round gets lines to a reader on a pipe without waiting for the buffer to
    // fill.
    static_cast<void>(std::fflush(stdout));
  }
}
