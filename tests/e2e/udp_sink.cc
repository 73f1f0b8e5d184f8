// Prints every datagram that reaches UDP port 1, with its source and its
// destination address, one line each, until killed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>

int main() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  ::setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof(on));
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  // Binding below port 1024 needs privilege, and a failed bind exits with status 1.
  local.sin_port = htons(1);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
    std::perror("udp_sink: bind");
    return 1;
  }
  std::puts("ready");
  std::fflush(stdout);
  // 70000 bytes is more than any UDP payload can be, so recvmsg never truncates and len is the
  // full datagram size.
  std::string buffer(70000, '\0');
  for (;;) {
    sockaddr_in from{};
    iovec io{buffer.data(), buffer.size()};
    // The alignment lets CMSG_FIRSTHDR and CMSG_DATA read headers in place.
    alignas(cmsghdr) char control[256];
    msghdr message{};
    message.msg_name = &from;
    // Both lengths are set again on every pass because recvmsg overwrites them with the sizes it
    // actually filled.
    message.msg_namelen = sizeof(from);
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof(control);
    const ssize_t size = ::recvmsg(fd, &message, 0);
    // Receive errors such as EINTR are skipped, so the loop only ends when the process is killed.
    if (size < 0) continue;
    char to[INET_ADDRSTRLEN] = "?";
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr;
         c = CMSG_NXTHDR(&message, c)) {
      if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
        const auto* info = reinterpret_cast<const in_pktinfo*>(CMSG_DATA(c));
        ::inet_ntop(AF_INET, &info->ipi_addr, to, sizeof(to));
      }
    }
    std::printf("from_port=%u to=%s len=%zd hex=", ntohs(from.sin_port), to,
                size);
    // An empty datagram prints len=0 followed by an empty hex=.
    for (ssize_t i = 0; i < size; ++i) {
      std::printf("%02x", static_cast<unsigned char>(
                              buffer[static_cast<std::size_t>(i)]));
    }
    std::puts("");
    std::fflush(stdout);
  }
}
