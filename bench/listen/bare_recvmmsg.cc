// The floor for `qitong-wol listen` under a flood: a bare recvmmsg loop on
// one UDP port, with the same queue size, that only counts. Ends on SIGINT
// and prints "RECEIVED DROPPED" (drops from the socket's memory report).
//
//   bare_recvmmsg PORT
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
volatile sig_atomic_t stop = 0;
void OnSignal(int) { stop = 1; }
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
  const int queue_bytes = 4 << 20;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &queue_bytes, sizeof(queue_bytes));
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(static_cast<std::uint16_t>(std::atoi(argv[1])));
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
    return 1;
  }
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigaction(SIGINT, &action, nullptr);

  constexpr unsigned kBatch = 32;
  static std::array<std::array<char, 2048>, kBatch> buffers;
  std::array<iovec, kBatch> vectors{};
  std::array<mmsghdr, kBatch> messages{};
  unsigned long received = 0;
  while (stop == 0) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, -1) <= 0) continue;
    for (;;) {
      for (unsigned i = 0; i < kBatch; ++i) {
        vectors[i] = {buffers[i].data(), buffers[i].size()};
        messages[i] = {};
        messages[i].msg_hdr.msg_iov = &vectors[i];
        messages[i].msg_hdr.msg_iovlen = 1;
      }
      const int count =
          recvmmsg(fd, messages.data(), kBatch, MSG_TRUNC, nullptr);
      if (count <= 0) break;
      received += static_cast<unsigned>(count);
    }
  }
  std::array<std::uint32_t, SK_MEMINFO_VARS> info{};
  socklen_t length = sizeof(info);
  getsockopt(fd, SOL_SOCKET, SO_MEMINFO, info.data(), &length);
  std::printf("%lu %u\n", received, info[SK_MEMINFO_DROPS]);
  return 0;
}
