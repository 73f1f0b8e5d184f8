// The datagram component over Windows Sockets, run with Wine inside a
// private network namespace: what leaves the socket, the port it holds,
// the reopen, and the receive path through WSAAsyncSelect notifications.
#include <gtest/gtest.h>
#include <winsock2.h>  // also brings windows.h, in the order it needs

#include <optional>
#include <string>

#include "net/datagram.h"
#include "shell/win32/async_select_watch.h"

namespace qitong::net {
namespace {

// A send with no address and port 0 goes out as a broadcast to this port, as the tests below show.
constexpr std::uint16_t kBroadcastPort = 1;

struct Received {
  std::string bytes;
  std::uint16_t from_port = 0;
};

// A plain blocking socket on a fixed port, with a receive time-out.
class Receiver {
 public:
  // Each Receiver starts Winsock for itself; bound() is false if either the socket or the bind on
  // any local address fails.
  explicit Receiver(std::uint16_t port) {
    WSADATA data{};
    started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    socket_ = SocketHandle(::socket(AF_INET, SOCK_DGRAM, 0));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(port);
    bound_ = socket_ &&
             ::bind(socket_.get(), reinterpret_cast<const sockaddr*>(&local),
                    sizeof(local)) == 0;
  }
  // The socket is closed before WSACleanup, and cleanup runs only after a successful start, which
  // keeps the two calls paired.
  ~Receiver() {
    socket_.reset();
    if (started_) WSACleanup();
  }

  bool bound() const { return bound_; }

  // On Windows SO_RCVTIMEO takes a DWORD in milliseconds; when it runs out, recvfrom fails and the
  // result is empty.
  std::optional<Received> Receive(DWORD timeout_ms) {
    ::setsockopt(socket_.get(), SOL_SOCKET, SO_RCVTIMEO,
                 reinterpret_cast<const char*>(&timeout_ms),
                 sizeof(timeout_ms));
    // The buffer is larger than any UDP datagram, so nothing received is cut short.
    char buffer[70000];
    sockaddr_in from{};
    int from_size = sizeof(from);
    const int count =
        ::recvfrom(socket_.get(), buffer, sizeof(buffer), 0,
                   reinterpret_cast<sockaddr*>(&from), &from_size);
    if (count == SOCKET_ERROR) return std::nullopt;
    return Received{std::string(buffer, static_cast<std::size_t>(count)),
                    ntohs(from.sin_port)};
  }

 private:
  bool started_ = false;
  bool bound_ = false;
  SocketHandle socket_;
};

// The packet is 102 bytes: six 0xFF, then one fixed six-byte address sixteen times.
std::string WakePacketBytes() {
  std::string packet(6, '\xFF');
  for (int i = 0; i < 16; ++i) packet += "\x01\x23\x45\x67\x89\xAB";
  return packet;
}

// Dispatches this thread's messages until done() or the time is up.
template <typename Done>
bool PumpUntil(Done done, DWORD timeout_ms) {
  // The deadline is checked only between rounds, so the loop can return up to one round late;
  // Sleep keeps it from spinning.
  const ULONGLONG end = GetTickCount64() + timeout_ms;
  while (!done()) {
    if (GetTickCount64() > end) return false;
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      DispatchMessageW(&message);
    }
    Sleep(5);
  }
  return true;
}

TEST(DatagramWin32Test, BroadcastLeavesLocalPortForPortOneWhole) {
  Receiver receiver(kBroadcastPort);
  ASSERT_TRUE(receiver.bound());
  Datagram datagram;
  ASSERT_TRUE(datagram.has_socket());

  const std::string packet = WakePacketBytes();
  EXPECT_TRUE(datagram.SendDatagram({}, 0, packet));

  const std::optional<Received> received = receiver.Receive(2000);
  ASSERT_TRUE(received.has_value());
  EXPECT_EQ(received->bytes, packet);
  // The source port shows that the datagram was sent from the port it bound, not from an ephemeral
  // one.
  EXPECT_EQ(received->from_port, Datagram::kDefaultLocalPort);
  EXPECT_FALSE(receiver.Receive(200).has_value()) << "one datagram per send";
}

TEST(DatagramWin32Test, SecondCopyCannotBindAndEverySendFails) {
  Receiver receiver(kBroadcastPort);
  ASSERT_TRUE(receiver.bound());
  Datagram first;
  ASSERT_TRUE(first.has_socket());

  // The second copy asks for the same port the first holds, so it gets no socket, and its sends
  // fail with nothing arriving.
  Datagram second;
  EXPECT_FALSE(second.has_socket());
  EXPECT_FALSE(second.SendDatagram({}, 0, WakePacketBytes()));
  EXPECT_FALSE(second.SendDatagram({}, 0, WakePacketBytes()));
  EXPECT_FALSE(receiver.Receive(300).has_value());

  // The first still works, and after its send holds the port again.
  EXPECT_TRUE(first.SendDatagram({}, 0, WakePacketBytes()));
  EXPECT_TRUE(receiver.Receive(2000).has_value());
  EXPECT_TRUE(first.has_socket());
  // A third copy still cannot bind, which shows the first's send reopened its socket on the same
  // port.
  Datagram third;
  EXPECT_FALSE(third.has_socket());
}

TEST(DatagramWin32Test, OversizedDatagramFailsAndNextSendStartsAfresh) {
  Receiver receiver(kBroadcastPort);
  ASSERT_TRUE(receiver.bound());
  Datagram datagram;

  // 70000 bytes is over the UDP limit, so the send fails, yet the socket survives and the next
  // send arrives whole.
  EXPECT_FALSE(datagram.SendDatagram({}, 0, std::string(70000, 'x')));
  EXPECT_TRUE(datagram.has_socket());
  EXPECT_TRUE(datagram.SendDatagram({}, 0, WakePacketBytes()));
  const std::optional<Received> received = receiver.Receive(2000);
  ASSERT_TRUE(received.has_value());
  EXPECT_EQ(received->bytes, WakePacketBytes());
}

TEST(DatagramWin32Test, ExplicitTargetIsDottedIpv4Only) {
  Receiver receiver(19731);
  ASSERT_TRUE(receiver.bound());
  Datagram datagram;
  EXPECT_TRUE(datagram.SendDatagram("127.0.0.1", 19731, "abc"));
  const std::optional<Received> received = receiver.Receive(2000);
  ASSERT_TRUE(received.has_value());
  EXPECT_EQ(received->bytes, "abc");
  // A host name is not resolved; only dotted IPv4 text is accepted.
  EXPECT_FALSE(datagram.SendDatagram("localhost", 19731, "abc"));
}

TEST(AsyncSelectWatchTest, ArrivalsRunTheReceivePathBeforeAndAfterReopen) {
  win32::NotificationWindow window;
  ASSERT_TRUE(window.valid());
  // Arrivals come as messages to this window, so the test must pump messages to see them.
  Datagram datagram(window.MakeWatchFactory());
  ASSERT_TRUE(datagram.has_socket());
  std::string arrived;
  int arrivals = 0;
  datagram.set_datagram_arrived([&](std::string_view bytes) {
    arrived = std::string(bytes);
    ++arrivals;
  });

  // The sender uses its own port 19732 so it does not contend for the default one.
  Datagram sender({}, 19732);
  ASSERT_TRUE(
      sender.SendDatagram("127.0.0.1", Datagram::kDefaultLocalPort, "first"));
  ASSERT_TRUE(PumpUntil([&] { return arrivals == 1; }, 3000));
  EXPECT_EQ(arrived, "first");

  // The send reopens the socket; the new one is watched as well.
  ASSERT_TRUE(datagram.SendDatagram("127.0.0.1", 19733, "x"));
  ASSERT_TRUE(
      sender.SendDatagram("127.0.0.1", Datagram::kDefaultLocalPort, "second"));
  ASSERT_TRUE(PumpUntil([&] { return arrivals == 2; }, 3000));
  EXPECT_EQ(arrived, "second");
}

TEST(AsyncSelectWatchTest, NoWindowMeansNoSocket) {
  const WatchFactory refuses = [](NativeSocket, std::function<void()>) {
    return std::unique_ptr<ReadinessWatch>();
  };
  // A factory that returns no watch makes the datagram give up its socket.
  Datagram datagram(refuses);
  EXPECT_FALSE(datagram.has_socket());
  EXPECT_FALSE(datagram.SendDatagram({}, 0, "x"));
  // The port was released with the refused socket.
  Datagram next;
  EXPECT_TRUE(next.has_socket());
}

}  // namespace
}  // namespace qitong::net
