// The floor for qitong-wol's benchmark: the least a program can do to send
// N Magic Packets. One socket, SO_BROADCAST, then per packet a 102-byte
// buffer filled in place and one sendto() to 255.255.255.255:9. No input
// read, no checks beyond the calls' results.
//
// Usage: cli_bare_send [N]   (default 1; the MACs are 02:00:00:xx:xx:xx)
// It broadcasts for real, so it runs only inside tests/netns/run-in-netns;
// the check is two readlinks, too cheap to move the floor.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool InHarnessNamespace() {
  char own[64] = {};
  char initial[64] = {};
  if (std::getenv("QITONG_NETNS_LINK") == nullptr) return false;
  const ssize_t own_length =
      ::readlink("/proc/self/ns/net", own, sizeof(own) - 1);
  const ssize_t initial_length =
      ::readlink("/proc/1/ns/net", initial, sizeof(initial) - 1);
  return own_length > 0 &&
         (initial_length <= 0 || std::strcmp(own, initial) != 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (!InHarnessNamespace()) {
    std::fputs(
        "SKIPPED: cli_bare_send broadcasts; run it inside "
        "tests/netns/run-in-netns\n",
        stdout);
    return 77;
  }
  const std::int64_t count = argc > 1 ? std::strtoll(argv[1], nullptr, 10) : 1;
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  const int on = 1;
  if (fd < 0 ||
      ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) != 0) {
    std::perror("cli_bare_send");
    return 1;
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(9);
  to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
  unsigned char packet[102];
  std::memset(packet, 0xFF, 6);
  for (std::int64_t i = 0; i < count; ++i) {
    const unsigned char mac[6] = {0x02,
                                  0,
                                  0,
                                  static_cast<unsigned char>(i >> 16),
                                  static_cast<unsigned char>(i >> 8),
                                  static_cast<unsigned char>(i)};
    for (int copy = 0; copy < 16; ++copy) {
      std::memcpy(packet + 6 + 6 * static_cast<std::size_t>(copy), mac, 6);
    }
    if (::sendto(fd, packet, sizeof(packet), 0,
                 reinterpret_cast<const sockaddr*>(&to),
                 sizeof(to)) != static_cast<ssize_t>(sizeof(packet))) {
      std::perror("cli_bare_send: sendto");
      return 1;
    }
  }
  ::close(fd);
  return 0;
}
