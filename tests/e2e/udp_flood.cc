// Sends COUNT datagrams to ADDRESS:PORT as fast as sendmmsg goes, a mix of
// what a listener must survive: a well-formed wake packet every fourth,
// then empty, garbage (no six FF bytes) and oversized ones. Bounded: at
// most 200,000, and only where the test's namespace is.
//
//   udp_flood ADDRESS PORT COUNT
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: udp_flood ADDRESS PORT COUNT\n");
    return 2;
  }
  const long count = std::strtol(argv[3], nullptr, 10);
  if (count < 1 || count > 200000) return 2;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(std::atoi(argv[2])));
  if (inet_pton(AF_INET, argv[1], &to.sin_addr) != 1) return 2;
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return 1;

  std::string wake(6, '\xFF');
  for (int i = 0; i < 16; ++i)
    wake += std::string("\x00\x11\x22\x33\x44\x55", 6);
  std::string garbage;
  for (int i = 0; i < 700; ++i) garbage += static_cast<char>((i * 37) % 255);
  const std::string oversized(4000, 'x');
  const std::array<std::string, 4> kinds = {wake, "", garbage, oversized};

  constexpr unsigned kBatch = 64;
  std::array<iovec, kBatch> vectors{};
  std::array<mmsghdr, kBatch> messages{};
  long sent = 0;
  while (sent < count) {
    const unsigned batch =
        static_cast<unsigned>(std::min<long>(kBatch, count - sent));
    for (unsigned i = 0; i < batch; ++i) {
      const std::string& bytes =
          kinds[static_cast<std::size_t>((sent + i) % 4)];
      vectors[i] = {const_cast<char*>(bytes.data()), bytes.size()};
      messages[i] = {};
      messages[i].msg_hdr.msg_iov = &vectors[i];
      messages[i].msg_hdr.msg_iovlen = 1;
      messages[i].msg_hdr.msg_name = &to;
      messages[i].msg_hdr.msg_namelen = sizeof(to);
    }
    const int done = sendmmsg(fd, messages.data(), batch, 0);
    if (done <= 0) {
      std::perror("sendmmsg");
      return 1;
    }
    sent += done;
  }
  close(fd);
  std::printf("sent %ld\n", sent);
  return 0;
}
