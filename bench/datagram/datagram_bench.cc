// Cost of one click's network work (set SO_BROADCAST, send the 102-byte
// packet to 255.255.255.255:1, reopen the socket) beside a bare sendto() of
// the same bytes on a socket that is already open. Broadcasts for real, so
// it runs only inside the private network of tests/netns/run-in-netns.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <string>

#include "net/datagram.h"
#include "tests/netns/private_network.h"
#include "wake/wake_packet.h"

namespace {

// Fixed counts keep the number of broadcasts bounded whatever the flags.
constexpr benchmark::IterationCount kSends = 2000;

const std::string& Packet() {
  static const std::string packet =
      qitong::BuildWakePacket("AA-AA-AA-AA-AA-AA");
  return packet;
}

// Stands in for the shell's notifier, so a reopen pays for a watch too.
class NoWatch : public qitong::net::ReadinessWatch {};

void BM_BareSendto(benchmark::State& state) {
  qitong::net::SocketHandle socket(::socket(AF_INET, SOCK_DGRAM, 0));
  const int on = 1;
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_addr.s_addr = htonl(INADDR_BROADCAST);
  target.sin_port = htons(1);
  if (!socket || ::setsockopt(socket.get(), SOL_SOCKET, SO_BROADCAST, &on,
                              sizeof(on)) != 0) {
    state.SkipWithError("cannot open a broadcast socket");
    return;
  }
  for (auto _ : state) {
    const ssize_t sent =
        ::sendto(socket.get(), Packet().data(), Packet().size(), 0,
                 reinterpret_cast<const sockaddr*>(&target), sizeof(target));
    if (sent != static_cast<ssize_t>(Packet().size())) {
      state.SkipWithError("sendto failed");
      break;
    }
  }
}

void BM_ClickSendDatagram(benchmark::State& state) {
  qitong::net::Datagram datagram(
      [](qitong::net::NativeSocket, std::function<void()>) {
        return std::make_unique<NoWatch>();
      });
  for (auto _ : state) {
    if (!datagram.SendDatagram("", 0, Packet())) {
      state.SkipWithError("SendDatagram failed");
      break;
    }
  }
}

BENCHMARK(BM_BareSendto)
    ->Iterations(kSends)
    ->Repetitions(10)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClickSendDatagram)
    ->Iterations(kSends)
    ->Repetitions(10)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  std::string why;
  if (!qitong::netns::InPrivateNetwork(why)) {
    std::fprintf(stderr, "datagram_bench: refusing to broadcast: %s\n",
                 why.c_str());
    return 77;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
