// The datagram component against real sockets, inside the private network
// that run-in-netns builds: a receiver on UDP port 1 and a tap on the veth
// peer see what really goes out.
#include "net/datagram.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <linux/seccomp.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "net/socket_address.h"
#include "tests/netns/private_network.h"
#include "wake/wake_packet.h"

namespace qitong::net {
namespace {

using std::chrono::milliseconds;

// The port a Datagram made without a local port binds, and so the source port of everything it
// sends.
constexpr std::uint16_t kLocalPort = 19730;
constexpr std::uint32_t kLimitedBroadcast = 0xFFFFFFFFU;
// 65535 minus a 20-byte IPv4 header and an 8-byte UDP header.
constexpr std::size_t kLargestUdpPayload = 65507;

const sockaddr* AsSockaddr(const sockaddr_in& address) {
  return reinterpret_cast<const sockaddr*>(&address);
}

// True only when poll reports the one descriptor with POLLIN inside the timeout; a timeout or an
// error gives false.
bool Readable(int socket, milliseconds timeout) {
  pollfd watched{socket, POLLIN, 0};
  return ::poll(&watched, 1, static_cast<int>(timeout.count())) == 1 &&
         (watched.revents & POLLIN) != 0;
}

// Socket inode: unlike the descriptor number it is never reused, so it
// tells a fresh socket from the old one.
std::optional<ino_t> InodeOf(int socket) {
  struct stat status {};
  if (::fstat(socket, &status) != 0) return std::nullopt;
  return status.st_ino;
}

// A failed query gives -1, which none of the checked values equal, so it shows up as a mismatch.
int IntOption(int socket, int level, int name) {
  int value = -1;
  socklen_t length = sizeof(value);
  if (::getsockopt(socket, level, name, &value, &length) != 0) return -1;
  return value;
}

// Everything about the component's socket that must hold after each open.
struct SocketFacts {
  // The port and address are kept in host byte order. The option fields start at -1, so any option
  // left unread fails its comparison.
  std::uint32_t address = 0;
  std::uint16_t port = 0;
  int type = 0;
  int protocol = 0;
  int broadcast = -1;
  int reuse_address = -1;
  int reuse_port = -1;
  bool close_on_exec = false;
};

std::optional<SocketFacts> Inspect(int socket) {
  sockaddr_in local{};
  socklen_t length = sizeof(local);
  // getsockname fails on a closed descriptor, which gives nullopt.
  if (::getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) !=
      0) {
    return std::nullopt;
  }
  SocketFacts facts;
  facts.address = ntohl(local.sin_addr.s_addr);
  facts.port = ntohs(local.sin_port);
  facts.type = IntOption(socket, SOL_SOCKET, SO_TYPE);
  facts.protocol = IntOption(socket, SOL_SOCKET, SO_PROTOCOL);
  facts.broadcast = IntOption(socket, SOL_SOCKET, SO_BROADCAST);
  facts.reuse_address = IntOption(socket, SOL_SOCKET, SO_REUSEADDR);
  facts.reuse_port = IntOption(socket, SOL_SOCKET, SO_REUSEPORT);
  const int flags = ::fcntl(socket, F_GETFD);
  facts.close_on_exec = flags >= 0 && (flags & FD_CLOEXEC) != 0;
  return facts;
}

// After every open the socket must be bound to any address on 19730, be UDP, and have broadcast
// off, because the send turns it on. It must have neither reuse option, so a second bind of the
// port fails, and it must be close-on-exec.
void ExpectFreshlyOpened(int socket) {
  const std::optional<SocketFacts> facts = Inspect(socket);
  ASSERT_TRUE(facts.has_value()) << "socket " << socket << " is not open";
  EXPECT_EQ(facts->address, INADDR_ANY);
  EXPECT_EQ(facts->port, kLocalPort);
  EXPECT_EQ(facts->type, SOCK_DGRAM);
  EXPECT_EQ(facts->protocol, IPPROTO_UDP);
  EXPECT_EQ(facts->broadcast, 0);
  EXPECT_EQ(facts->reuse_address, 0);
  EXPECT_EQ(facts->reuse_port, 0);
  EXPECT_TRUE(facts->close_on_exec);
}

SocketHandle UdpSocket() {
  return SocketHandle(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
}

// The probe binds without reuse options, so it succeeds only when nothing holds the port; it
// closes when the function returns, freeing the port again.
bool PortIsFree(std::uint16_t port) {
  SocketHandle probe = UdpSocket();
  return probe && BindToPort(probe.get(), port);
}

// Sends `size` bytes from an ephemeral port to 127.0.0.1:port.
void SendFromOutside(std::uint16_t port, std::size_t size, char fill = 'x') {
  SocketHandle sender = UdpSocket();
  ASSERT_TRUE(sender);
  const std::string data(size, fill);
  // Loopback, so the datagram reaches the component without the veth link.
  const sockaddr_in target = Ipv4SocketAddress(INADDR_LOOPBACK, port);
  ASSERT_EQ(::sendto(sender.get(), data.data(), data.size(), 0,
                     AsSockaddr(target), sizeof(target)),
            static_cast<ssize_t>(size))
      << std::strerror(errno);
}

// payload is empty for a failed read; destination comes from IP_PKTINFO, in host order.
struct Arrival {
  std::string payload;
  std::uint16_t source_port = 0;
  std::uint32_t destination = 0;
};

// A socket the tests read what arrived from, each read made an `Item` by
// `Reader::ReadOne`, or passed over where it gives none.
template <typename Reader, typename Item>
class Collector {
 public:
  // Set by the derived constructor once its socket is open and bound.
  bool ok() const { return ok_; }

  // What arrives within `first` and then until `quiet` passes without more.
  std::vector<Item> Collect(milliseconds first = milliseconds(500),
                            milliseconds quiet = milliseconds(100)) {
    std::vector<Item> items;
    milliseconds wait = first;
    // The first wait is `first` and each later one is `quiet`; the loop ends at the first wait
    // that finds nothing. A ReadOne that returns nullopt still took its packet off the socket.
    while (Readable(socket_.get(), wait)) {
      wait = quiet;
      // The static_cast reaches the derived ReadOne without a virtual call.
      if (std::optional<Item> item = static_cast<Reader*>(this)->ReadOne()) {
        items.push_back(std::move(*item));
      }
    }
    return items;
  }

 protected:
  // Protected, so only a Reader such as Receiver or WireTap builds one.
  explicit Collector(SocketHandle socket) : socket_(std::move(socket)) {}

  SocketHandle socket_;
  bool ok_ = false;
};

// A UDP socket on 0.0.0.0:port that reports each datagram's destination
// address (IP_PKTINFO).
class Receiver : public Collector<Receiver, Arrival> {
 public:
  explicit Receiver(std::uint16_t port) : Collector(UdpSocket()) {
    const int on = 1;
    // && stops at the first step that fails and leaves ok_ false. IP_PKTINFO is set before the
    // bind, so every datagram that arrives carries its destination.
    ok_ = socket_ &&
          ::setsockopt(socket_.get(), IPPROTO_IP, IP_PKTINFO, &on,
                       sizeof(on)) == 0 &&
          BindToPort(socket_.get(), port);
  }

  // A failed read is an empty arrival: counted, so that it shows.
  std::optional<Arrival> ReadOne() {
    // 65536 bytes is more than the largest UDP payload, so no datagram is cut.
    std::vector<char> buffer(65536);
    iovec data{buffer.data(), buffer.size()};
    sockaddr_in source{};
    // CMSG_FIRSTHDR and CMSG_DATA need the control buffer aligned for cmsghdr.
    alignas(cmsghdr) std::array<char, 256> control{};
    msghdr message{};
    message.msg_name = &source;
    message.msg_namelen = sizeof(source);
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    Arrival arrival;
    const ssize_t length = ::recvmsg(socket_.get(), &message, 0);
    // The arrival is returned, not dropped, so a failed read adds to the count a test checks.
    if (length < 0) return arrival;
    arrival.payload.assign(buffer.data(), static_cast<std::size_t>(length));
    arrival.source_port = ntohs(source.sin_port);
    // If no IP_PKTINFO header is found, destination stays 0 and fails the broadcast check.
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
         header = CMSG_NXTHDR(&message, header)) {
      if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO) {
        in_pktinfo info{};
        std::memcpy(&info, CMSG_DATA(header), sizeof(info));
        arrival.destination = ntohl(info.ipi_addr.s_addr);
      }
    }
    return arrival;
  }
};

struct Frame {
  bool link_broadcast = false;
  std::uint32_t destination = 0;
  std::uint16_t source_port = 0;
  std::uint16_t destination_port = 0;
  std::size_t payload_size = 0;
};

// IPv4 UDP frames that reach the veth peer, i.e. what left on the wire.
class WireTap : public Collector<WireTap, Frame> {
 public:
  // AF_PACKET with SOCK_DGRAM strips the link header, so each buffer starts at the IPv4 header;
  // only ETH_P_IP frames are taken.
  WireTap()
      : Collector(SocketHandle(
            ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_IP)))) {
    sockaddr_ll link{};
    link.sll_family = AF_PACKET;
    link.sll_protocol = htons(ETH_P_IP);
    link.sll_ifindex =
        static_cast<int>(::if_nametoindex(netns::PeerName().c_str()));
    // ok_ needs the socket, a peer interface index (0 means the name was not found) and a
    // successful bind to that interface.
    ok_ = socket_ && link.sll_ifindex != 0 &&
          ::bind(socket_.get(), reinterpret_cast<const sockaddr*>(&link),
                 sizeof(link)) == 0;
  }

  // A UDP frame, or none for anything else.
  std::optional<Frame> ReadOne() {
    std::array<unsigned char, 2048> packet{};
    sockaddr_ll from{};
    socklen_t from_length = sizeof(from);
    const ssize_t length =
        ::recvfrom(socket_.get(), packet.data(), packet.size(), 0,
                   reinterpret_cast<sockaddr*>(&from), &from_length);
    // 28 bytes is the smallest IPv4 header (20) plus a UDP header (8).
    if (length < 28) return std::nullopt;
    // The low nibble of byte 0 counts 32-bit words: 5 gives a 20-byte header, and options make it
    // longer.
    const std::size_t header = (packet[0] & 0x0FU) * 4U;
    // Byte 9 is the IPv4 protocol; the UDP header must also fit after any options.
    if (packet[9] != IPPROTO_UDP ||
        static_cast<std::size_t>(length) < header + 8) {
      return std::nullopt;
    }
    Frame frame;
    // PACKET_BROADCAST marks a frame sent to the link's broadcast address.
    frame.link_broadcast = from.sll_pkttype == PACKET_BROADCAST;
    frame.destination = Read32(&packet[16]);
    frame.source_port = Read16(&packet[header]);
    frame.destination_port = Read16(&packet[header + 2]);
    // The UDP length field counts its own 8-byte header, so 110 means a payload of 102.
    frame.payload_size = Read16(&packet[header + 4]) - 8U;
    return frame;
  }

 private:
  // Network byte order: the first byte is the high one.
  static std::uint16_t Read16(const unsigned char* bytes) {
    return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
  }
  static std::uint32_t Read32(const unsigned char* bytes) {
    return std::uint32_t{Read16(bytes)} << 16 | Read16(bytes + 2);
  }
};

// What the component did with its watches. A watch checks at its death
// that its socket is still the one it was made for, i.e. not yet closed.
struct WatchLog {
  // The factory is asked once per socket the component opens, including when it refuses.
  std::vector<int> sockets;  // one per watch made
  int destroyed = 0;
  // Counts watches that outlived their socket, i.e. the socket was closed or replaced first.
  int destroyed_after_close = 0;
  // SO_BROADCAST of the socket as its watch went: set by the send.
  std::vector<int> broadcast_at_destruction;
  // Tests call it themselves, standing in for the event loop.
  std::function<void()> on_readable;  // of the newest watch
  // When true, the factory returns no watch.
  bool refuse = false;
};

class RecordingWatch : public ReadinessWatch {
 public:
  // The inode is taken now so the destructor can tell whether the same socket is still open.
  RecordingWatch(WatchLog& log, int socket)
      : log_(log), socket_(socket), inode_(InodeOf(socket)) {}
  ~RecordingWatch() override {
    ++log_.destroyed;
    // A closed descriptor has no inode, and a reused number has a different one; either counts as
    // destroyed after close.
    if (!inode_ || InodeOf(socket_) != inode_) ++log_.destroyed_after_close;
    log_.broadcast_at_destruction.push_back(
        IntOption(socket_, SOL_SOCKET, SO_BROADCAST));
  }
  RecordingWatch(const RecordingWatch&) = delete;
  RecordingWatch& operator=(const RecordingWatch&) = delete;

 private:
  WatchLog& log_;
  int socket_;
  std::optional<ino_t> inode_;
};

WatchFactory RecordingFactory(WatchLog& log) {
  // Captures the log by reference, so the log must outlive every Datagram given this factory.
  return [&log](NativeSocket socket, std::function<void()> on_readable)
             -> std::unique_ptr<ReadinessWatch> {
    log.sockets.push_back(socket);
    if (log.refuse) return nullptr;
    log.on_readable = std::move(on_readable);
    return std::make_unique<RecordingWatch>(log, socket);
  };
}

// Takes the default route away for its lifetime.
class RouteRemoved {
 public:
  // removed_ is true only if `ip route del default` exited with 0; the destructor restores the
  // route only in that case.
  RouteRemoved() { removed_ = Ip("route del default"); }
  ~RouteRemoved() {
    // Restored as a route through the network's link device.
    if (removed_) Ip("route add default dev " + netns::LinkName());
  }
  RouteRemoved(const RouteRemoved&) = delete;
  RouteRemoved& operator=(const RouteRemoved&) = delete;
  bool removed() const { return removed_; }

 private:
  static bool Ip(const std::string& arguments) {
    // std::system returns 0 when the command ran and exited with 0.
    return std::system(("ip " + arguments).c_str()) == 0;
  }
  bool removed_ = false;
};

// Names table rows after their `name` field.
struct CaseName {
  template <typename Case>
  std::string operator()(const testing::TestParamInfo<Case>& row) const {
    return row.param.name;
  }
};

class DatagramTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    // Outside the private network every test is skipped, so none sends broadcasts on the machine's
    // own network.
    if (!netns::InPrivateNetwork(why)) GTEST_SKIP() << why;
  }

  // A wake packet used here only as an ordinary payload.
  const std::string packet_ = BuildWakePacket("AA-AA-AA-AA-AA-AA");
};

// Expects exactly one broadcast of `payload` from 19730 to port `port`.
void ExpectOneBroadcast(Receiver& receiver, const std::string& payload,
                        std::uint16_t port) {
  // Up to 2 s for the first datagram, then 100 ms of quiet, so a duplicate would be caught.
  const std::vector<Arrival> arrivals = receiver.Collect(milliseconds(2000));
  ASSERT_EQ(arrivals.size(), 1U) << "datagrams arriving at port " << port;
  EXPECT_EQ(arrivals[0].payload, payload);
  EXPECT_EQ(arrivals[0].source_port, kLocalPort);
  // Even with "" as the address, the datagram went to the limited broadcast address.
  EXPECT_EQ(arrivals[0].destination, kLimitedBroadcast);
}

// port is passed to SendDatagram and expected_port is where the datagram lands.
struct SendCase {
  const char* name;
  const char* mac_text;
  int port;
  std::uint16_t expected_port;
};

// gtest prints the row's name instead of its bytes.
void PrintTo(const SendCase& c, std::ostream* os) { *os << c.name; }

class DatagramSendTest : public DatagramTest,
                         public testing::WithParamInterface<SendCase> {};

TEST_P(DatagramSendTest, PutsOneBroadcastOnTheWirePerSend) {
  const SendCase& c = GetParam();
  Receiver receiver(c.expected_port);
  WireTap tap;
  ASSERT_TRUE(receiver.ok() && tap.ok()) << std::strerror(errno);
  Datagram datagram;
  ASSERT_TRUE(datagram.has_socket());
  const std::string payload = BuildWakePacket(c.mac_text);

  // A second send goes out on the socket reopened after the first, and it must behave the same.
  for (int click = 0; click < 2; ++click) {
    SCOPED_TRACE(testing::Message() << "send " << click + 1);
    EXPECT_TRUE(datagram.SendDatagram("", c.port, payload));
    ExpectOneBroadcast(receiver, payload, c.expected_port);
    const std::vector<Frame> frames = tap.Collect(milliseconds(2000));
    ASSERT_EQ(frames.size(), 1U) << "frames seen by the veth peer";
    // Broadcast at the link level too, not only in the IP header.
    EXPECT_TRUE(frames[0].link_broadcast);
    EXPECT_EQ(frames[0].destination, kLimitedBroadcast);
    EXPECT_EQ(frames[0].source_port, kLocalPort);
    EXPECT_EQ(frames[0].destination_port, c.expected_port);
    EXPECT_EQ(frames[0].payload_size, payload.size());
  }
}

// Port 0, -1 and INT_MIN all land on port 1, while 1 and 9 are used as given; OtherAddress changes
// only the payload.
INSTANTIATE_TEST_SUITE_P(
    Ports, DatagramSendTest,
    testing::Values(SendCase{"ClickPortZero", "AA-AA-AA-AA-AA-AA", 0, 1},
                    SendCase{"OtherAddress", "01-23-45-67-89-ab", 0, 1},
                    SendCase{"Negative", "AA-AA-AA-AA-AA-AA", -1, 1},
                    SendCase{"Lowest", "AA-AA-AA-AA-AA-AA", INT_MIN, 1},
                    SendCase{"One", "AA-AA-AA-AA-AA-AA", 1, 1},
                    SendCase{"Explicit", "AA-AA-AA-AA-AA-AA", 9, 9}),
    CaseName());

// size is the payload length, route says whether the default route stays, and sent is what
// SendDatagram must return.
struct ReopenCase {
  const char* name;
  std::size_t size;
  bool route;
  bool sent;
};

void PrintTo(const ReopenCase& c, std::ostream* os) { *os << c.name; }

class DatagramReopenTest : public DatagramTest,
                           public testing::WithParamInterface<ReopenCase> {};

// Whatever sendto() says, a fresh socket follows, with its own watch; the
// next send then works as if nothing had happened.
TEST_P(DatagramReopenTest, ReopensAfterEverySendThatReachedSendto) {
  const ReopenCase& c = GetParam();
  Receiver receiver(1);
  ASSERT_TRUE(receiver.ok());
  WatchLog log;
  Datagram datagram(RecordingFactory(log));
  ASSERT_TRUE(datagram.has_socket());
  ExpectFreshlyOpened(datagram.native_socket());
  // The inode before the send, to prove the socket is replaced afterwards.
  const std::optional<ino_t> before = InodeOf(datagram.native_socket());

  const std::string data(c.size, '\x5A');
  {
    // The route is removed only for NoRoute and put back at the closing brace, before the checks.
    std::optional<RouteRemoved> no_route;
    if (!c.route) {
      no_route.emplace();
      ASSERT_TRUE(no_route->removed());
    }
    // TooLong exceeds 65507 bytes and NoRoute has nowhere to go, so sendto fails in both and
    // SendDatagram returns false.
    EXPECT_EQ(datagram.SendDatagram("", 0, data), c.sent);
  }

  // Whatever the result, the component now has a second socket with a new inode and its own watch.
  // The first watch died while its socket was still open and had SO_BROADCAST set to 1.
  ASSERT_TRUE(datagram.has_socket());
  ExpectFreshlyOpened(datagram.native_socket());
  EXPECT_NE(InodeOf(datagram.native_socket()), before);
  ASSERT_EQ(log.sockets.size(), 2U);
  EXPECT_EQ(log.sockets.back(), datagram.native_socket());
  EXPECT_EQ(log.destroyed, 1);
  EXPECT_EQ(log.destroyed_after_close, 0);
  EXPECT_EQ(log.broadcast_at_destruction, std::vector<int>{1});
  const std::vector<Arrival> arrivals = receiver.Collect();
  ASSERT_EQ(arrivals.size(), c.sent ? 1U : 0U);
  if (c.sent) {
    EXPECT_EQ(arrivals[0].payload, data);
  }

  // The next send works on the new socket and reopens once more, which makes three watches.
  EXPECT_TRUE(datagram.SendDatagram("", 0, packet_));
  ExpectOneBroadcast(receiver, packet_, 1);
  ExpectFreshlyOpened(datagram.native_socket());
  EXPECT_EQ(log.sockets.size(), 3U);
  EXPECT_EQ(log.destroyed_after_close, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, DatagramReopenTest,
    testing::Values(ReopenCase{"Delivered", 102, true, true},
                    ReopenCase{"LargestDatagram", kLargestUdpPayload, true,
                               true},
                    ReopenCase{"TooLong", kLargestUdpPayload + 1, true, false},
                    ReopenCase{"NoRoute", 102, false, false}),
    CaseName());

// Empty data returns true with no sendto: the same inode, one watch, broadcast still 0, and
// nothing received.
TEST_F(DatagramTest, EmptyDataSucceedsWithoutSendingOrReopening) {
  Receiver receiver(1);
  ASSERT_TRUE(receiver.ok());
  WatchLog log;
  Datagram datagram(RecordingFactory(log));
  const std::optional<ino_t> before = InodeOf(datagram.native_socket());

  EXPECT_TRUE(datagram.SendDatagram("", 0, ""));
  EXPECT_EQ(InodeOf(datagram.native_socket()), before);
  EXPECT_EQ(log.sockets.size(), 1U);
  EXPECT_EQ(IntOption(datagram.native_socket(), SOL_SOCKET, SO_BROADCAST), 0);
  EXPECT_TRUE(receiver.Collect().empty());
}

// A second copy of the program: its bind fails, so it never gets a socket
// and never sends, while the first copy goes on as usual.
TEST_F(DatagramTest, SecondComponentCannotTakeThePort) {
  Receiver receiver(1);
  ASSERT_TRUE(receiver.ok());
  Datagram first;
  ASSERT_TRUE(first.has_socket());
  WatchLog second_log;
  auto second = std::make_unique<Datagram>(RecordingFactory(second_log));
  // Both bind 19730 without reuse options, so the second bind fails; the factory is never called
  // because no socket stayed open.
  EXPECT_FALSE(second->has_socket());
  EXPECT_TRUE(second_log.sockets.empty());

  for (int click = 0; click < 2; ++click) {
    SCOPED_TRACE(testing::Message() << "click " << click + 1);
    EXPECT_FALSE(second->SendDatagram("", 0, packet_));
    // Without a socket even empty data returns false.
    EXPECT_FALSE(second->SendDatagram("", 0, ""));
    EXPECT_TRUE(receiver.Collect().empty());
    EXPECT_TRUE(first.SendDatagram("", 0, packet_));
    ExpectOneBroadcast(receiver, packet_, 1);
    EXPECT_FALSE(second->has_socket());
  }
  EXPECT_TRUE(second_log.sockets.empty());

  // Destroying the second Datagram leaves the first one's socket as it was.
  second.reset();
  ASSERT_TRUE(first.has_socket());
  ExpectFreshlyOpened(first.native_socket());
}

// The factory is called once and returns null; the component then gives up its socket, the port is
// free again, and sends fail.
TEST_F(DatagramTest, RefusedWatchLeavesNoSocket) {
  WatchLog log;
  log.refuse = true;
  Datagram datagram(RecordingFactory(log));
  EXPECT_EQ(log.sockets.size(), 1U);
  EXPECT_FALSE(datagram.has_socket());
  EXPECT_TRUE(PortIsFree(kLocalPort));
  EXPECT_FALSE(datagram.SendDatagram("", 0, packet_));
}

// Makes the kernel refuse setsockopt(SOL_SOCKET, SO_BROADCAST) with EPERM
// for the calling thread only; everything else passes.
bool RefuseBroadcastOptionOnThisThread() {
#if defined(__x86_64__) || defined(__aarch64__)
#if defined(__x86_64__)
  // The architecture check keeps the filter to the native system call numbers.
  constexpr std::uint32_t kAuditArch = AUDIT_ARCH_X86_64;
#else
  constexpr std::uint32_t kAuditArch = AUDIT_ARCH_AARCH64;
#endif
  // Load a 32-bit word of seccomp_data, compare it with a constant, and return a verdict.
  constexpr auto kLoad = static_cast<std::uint16_t>(BPF_LD | BPF_W | BPF_ABS);
  constexpr auto kJumpIfEqual =
      static_cast<std::uint16_t>(BPF_JMP | BPF_JEQ | BPF_K);
  constexpr auto kReturn = static_cast<std::uint16_t>(BPF_RET | BPF_K);
  // Little-endian: the low half of a 64-bit argument comes first.
  constexpr std::uint32_t kNr = offsetof(seccomp_data, nr);
  constexpr std::uint32_t kArch = offsetof(seccomp_data, arch);
  constexpr std::uint32_t kLevel = offsetof(seccomp_data, args[1]);
  constexpr std::uint32_t kName = offsetof(seccomp_data, args[2]);
  // A mismatch jumps to the last instruction, which allows the call.
  std::array<sock_filter, 10> filter = {{
      {kLoad, 0, 0, kArch},
      {kJumpIfEqual, 0, 7, kAuditArch},
      {kLoad, 0, 0, kNr},
      {kJumpIfEqual, 0, 5, static_cast<std::uint32_t>(__NR_setsockopt)},
      {kLoad, 0, 0, kLevel},
      {kJumpIfEqual, 0, 3, static_cast<std::uint32_t>(SOL_SOCKET)},
      {kLoad, 0, 0, kName},
      {kJumpIfEqual, 0, 1, static_cast<std::uint32_t>(SO_BROADCAST)},
      {kReturn, 0, 0, SECCOMP_RET_ERRNO | EPERM},
      {kReturn, 0, 0, SECCOMP_RET_ALLOW},
  }};
  sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
  // PR_SET_NO_NEW_PRIVS must be set before an unprivileged process may install a seccomp filter.
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
#else
  // On other architectures no filter is installed and the test skips.
  return false;
#endif
}

// The kernel really refuses the option (a seccomp filter on one thread):
// the send fails, nothing goes out, the socket stays, the next send works.
TEST_F(DatagramTest, RefusedBroadcastOptionKeepsTheSocket) {
  Receiver receiver(1);
  ASSERT_TRUE(receiver.ok());
  WatchLog log;
  Datagram datagram(RecordingFactory(log));
  ASSERT_TRUE(datagram.has_socket());
  const std::optional<ino_t> before = InodeOf(datagram.native_socket());

  bool filtered = false;
  bool sent = true;
  // The filter goes on a separate thread that ends here, so the main thread and later tests never
  // carry it; the flags are read only after join.
  std::thread refused([&] {
    filtered = RefuseBroadcastOptionOnThisThread();
    if (filtered) sent = datagram.SendDatagram("", 0, packet_);
  });
  refused.join();
  if (!filtered) GTEST_SKIP() << "no seccomp filter on this machine";

  // Refusing the option fails the send with no reopen: the same inode, no new watch and no watch
  // destroyed, unlike the sendto failures.
  EXPECT_FALSE(sent);
  EXPECT_EQ(InodeOf(datagram.native_socket()), before);
  EXPECT_EQ(log.sockets.size(), 1U);
  EXPECT_EQ(log.destroyed, 0);
  EXPECT_TRUE(receiver.Collect().empty());

  // Back on the unfiltered main thread the same socket sends again.
  EXPECT_TRUE(datagram.SendDatagram("", 0, packet_));
  ExpectOneBroadcast(receiver, packet_, 1);
}

class DatagramReceiveTest : public DatagramTest,
                            public testing::WithParamInterface<std::size_t> {};

// Through the watch's callback, as the event loop would run it.
TEST_P(DatagramReceiveTest, RaisesDatagramArrivedWithExactlyTheBytes) {
  WatchLog log;
  Datagram datagram(RecordingFactory(log));
  // A watch was made, so its callback is there to call.
  ASSERT_TRUE(datagram.has_socket() && log.on_readable);
  std::vector<std::string> raised;
  datagram.set_datagram_arrived(
      [&raised](std::string_view bytes) { raised.emplace_back(bytes); });

  SendFromOutside(kLocalPort, GetParam(), 'q');
  ASSERT_TRUE(Readable(datagram.native_socket(), milliseconds(2000)));
  log.on_readable();
  ASSERT_EQ(raised.size(), 1U);
  EXPECT_EQ(raised[0], std::string(GetParam(), 'q'));
  // A 0 ms timeout polls once without waiting.
  EXPECT_FALSE(Readable(datagram.native_socket(), milliseconds(0)));
}

INSTANTIATE_TEST_SUITE_P(Sizes, DatagramReceiveTest,
                         testing::Values(std::size_t{1}, std::size_t{102},
                                         kLargestUdpPayload));

// FIONREAD reports 0 for it; unless it is read anyway it stays queued and
// the watch fires forever.
TEST_F(DatagramTest, ZeroLengthDatagramIsConsumedSilently) {
  Datagram datagram;
  int raised = 0;
  datagram.set_datagram_arrived([&raised](std::string_view) { ++raised; });

  SendFromOutside(kLocalPort, 0);
  SendFromOutside(kLocalPort, 5);
  ASSERT_TRUE(Readable(datagram.native_socket(), milliseconds(2000)));
  datagram.OnReadable();
  EXPECT_EQ(raised, 0);
  datagram.OnReadable();
  EXPECT_EQ(raised, 1);

  SendFromOutside(kLocalPort, 0);
  ASSERT_TRUE(Readable(datagram.native_socket(), milliseconds(2000)));
  datagram.OnReadable();
  EXPECT_EQ(raised, 1);
  // The second empty datagram is gone too, so the socket is no longer readable.
  EXPECT_FALSE(Readable(datagram.native_socket(), milliseconds(100)));
}

// A watch may fire with nothing to read; the GUI thread must not block.
TEST_F(DatagramTest, ReadinessWithNothingPendingReturnsAtOnce) {
  Datagram datagram;
  int raised = 0;
  datagram.set_datagram_arrived([&raised](std::string_view) { ++raised; });
  // Run on another thread, so a blocking read fails the test instead of hanging it.
  std::future<void> read =
      std::async(std::launch::async, [&datagram] { datagram.OnReadable(); });
  if (read.wait_for(milliseconds(2000)) != std::future_status::ready) {
    ADD_FAILURE() << "OnReadable blocked on an empty socket";
    ::shutdown(datagram.native_socket(), SHUT_RD);  // wakes the read
  }
  // Waits even after a failure, so the datagram outlives the task that uses it.
  read.wait();
  EXPECT_EQ(raised, 0);
}

// One datagram per readiness, so a level-triggered watch hands control back
// to the event loop between reads however many are queued.
TEST_F(DatagramTest, FloodIsReadOneDatagramPerReadiness) {
  // 64 × 102 bytes of payload.
  constexpr int kFlood = 64;  // fits the default receive buffer
  Datagram datagram;
  int raised = 0;
  datagram.set_datagram_arrived([&raised](std::string_view) { ++raised; });
  for (int i = 0; i < kFlood; ++i) SendFromOutside(kLocalPort, 102);

  int rounds = 0;
  int other_work = 0;
  // The 2 × kFlood bound ends the loop even if reading never drained the socket.
  while (rounds < 2 * kFlood &&
         Readable(datagram.native_socket(), milliseconds(100))) {
    datagram.OnReadable();
    ++rounds;
    ASSERT_EQ(raised, rounds) << "one readiness call, one datagram";
    ++other_work;  // what the event loop runs in between
  }
  // All 64 were read, exactly one per round.
  EXPECT_EQ(rounds, kFlood);
  EXPECT_EQ(other_work, kFlood);
}

// Two sends reopen twice, so three sockets and three watches; each watch dies before its socket is
// closed, and the last descriptor ends up closed.
TEST_F(DatagramTest, DestructionClosesTheSocketAndItsWatch) {
  WatchLog log;
  int last_socket = -1;
  {
    Datagram datagram(RecordingFactory(log));
    EXPECT_TRUE(datagram.SendDatagram("", 0, packet_));
    EXPECT_TRUE(datagram.SendDatagram("", 0, packet_));
    last_socket = datagram.native_socket();
    // The port stays held while the Datagram lives and is free after it.
    EXPECT_FALSE(PortIsFree(kLocalPort));
  }
  EXPECT_EQ(log.sockets.size(), 3U);
  EXPECT_EQ(log.destroyed, 3);
  EXPECT_EQ(log.destroyed_after_close, 0);
  EXPECT_EQ(::fcntl(last_socket, F_GETFD), -1);
  EXPECT_TRUE(PortIsFree(kLocalPort));
}

struct LocalPortCase {
  // given goes to the constructor, stored is what local_port() returns, and bound is the port of
  // the socket.
  int given;
  int stored;
  std::uint16_t bound;
};

class DatagramLocalPortTest
    : public DatagramTest,
      public testing::WithParamInterface<LocalPortCase> {};

TEST_P(DatagramLocalPortTest, StoresAtLeastOneAndBindsTheLow16Bits) {
  const LocalPortCase& c = GetParam();
  // {} is an empty watch factory.
  Datagram datagram({}, c.given);
  EXPECT_EQ(datagram.local_port(), c.stored);
  ASSERT_TRUE(datagram.has_socket());
  EXPECT_EQ(Inspect(datagram.native_socket())->port, c.bound);
}

// Values of 0 and below are stored as 1. Above 65535 the value is stored as given and bound to its
// low 16 bits: 0x10000 + 19730 = 85266 binds 19730.
INSTANTIATE_TEST_SUITE_P(
    Ports, DatagramLocalPortTest,
    testing::Values(LocalPortCase{0, 1, 1}, LocalPortCase{-40000, 1, 1},
                    LocalPortCase{19730, 19730, 19730},
                    LocalPortCase{0x10000 + 19730, 0x10000 + 19730, 19730}));

}  // namespace
}  // namespace qitong::net
