/*
 * Linux side of the system seam for names, the ethers database, Ethernet frames, time and files.
 * OpenFrameSender opens one packet socket for the chosen interface and wraps it in RawSender,
 * which sends each frame to that frame's own destination MAC on the interface's index. Host names
 * go through getaddrinfo, which runs in a borrowed UTF-8 locale when the name is not ASCII.
 * ReadWholeFile reads a file or standard input in 64 KiB chunks, stopping one byte past the
 * caller's limit.
 */
#include <fcntl.h>
#include <linux/if_packet.h>
#include <locale.h>
#include <net/ethernet.h>
#include <netdb.h>
#include <netinet/ether.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cli/core/ipv4.h"
#include "cli/core/packets.h"
#include "cli/sys/socket.h"
#include "cli/sys/system.h"
#include "cli/util/translate.h"

namespace qitong::cli::sys {
namespace {

// Sends whole Ethernet frames on one interface index; the address and port arguments are not used,
// since the frame carries its own destination.
class RawSender final : public Sender {
 public:
  RawSender(SocketHandle socket, unsigned index)
      : socket_(std::move(socket)), index_(index) {}

  Result<void> Send(std::uint32_t, std::uint16_t,
                    std::string_view frame) override {
    SocketAddress target;
    auto* link = reinterpret_cast<sockaddr_ll*>(&target.storage);
    link->sll_family = AF_PACKET;
    link->sll_protocol = htons(kWakeEtherType);
    link->sll_ifindex = static_cast<int>(index_);
    link->sll_halen = ETH_ALEN;
    // The link-layer destination is the frame's first six bytes, its destination MAC, so a frame
    // must be at least that long.
    std::memcpy(link->sll_addr, frame.data(), ETH_ALEN);
    target.length = sizeof(*link);
    return SendWhole(socket_, target, frame);
  }

  std::uint16_t local_port() const override { return 0; }

 private:
  SocketHandle socket_;
  unsigned index_;
};

}  // namespace

Result<std::unique_ptr<Sender>> OpenFrameSender(const Interface& chosen) {
  // The protocol number ties the packet socket to the wake EtherType, and SOCK_CLOEXEC keeps it
  // out of child processes.
  SocketHandle socket(
      ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(kWakeEtherType)));
  if (!socket) {
    const int error = errno;
    // Both errors mean the process lacks the privilege, so the message names it instead of giving
    // the system's wording.
    if (error == EPERM || error == EACCES) {
      return Fail(
          Tr("--raw needs the CAP_NET_RAW privilege for a packet socket (run "
             "it as root)"));
    }
    return Fail(
        Format(Tr("cannot open a packet socket: {0}"), std::strerror(error)));
  }
  return std::unique_ptr<Sender>(
      std::make_unique<RawSender>(std::move(socket), chosen.index));
}

Result<std::uint32_t> LookUpIpv4(std::string_view host) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // SOCK_DGRAM keeps getaddrinfo from returning each address once per socket type.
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
    // uselocale changes only this thread's locale and returns the old one, which is restored right
    // after the call; if C.UTF-8 cannot be made, the lookup runs in the current locale.
    if (utf8 != static_cast<locale_t>(nullptr)) previous = ::uselocale(utf8);
  }
  const int status = ::getaddrinfo(name.c_str(), nullptr, &hints, &found);
  if (utf8 != static_cast<locale_t>(nullptr)) {
    ::uselocale(previous);
    ::freelocale(utf8);
  }
  if (status != 0 || found == nullptr) {
    return Fail(Format(Tr("cannot find the IPv4 address of {0}: {1}"),
                       Quoted(host), ::gai_strerror(status)));
  }
  const std::uint32_t address = ntohl(
      reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
  ::freeaddrinfo(found);
  return address;
}

std::optional<MacAddress> LookUpEthers(std::string_view name) {
  const std::string host(name);
  ether_addr found{};
  // ether_hostton returns 0 only when the name is found.
  if (::ether_hostton(host.c_str(), &found) != 0) return std::nullopt;
  MacAddress mac{};
  std::memcpy(mac.data(), found.ether_addr_octet, mac.size());
  return mac;
}

std::int64_t NowMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  // e.g. 5 s and 250000000 ns give 5250 ms.
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

std::int64_t NowUs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

void SleepMs(std::int64_t ms) {
  if (ms <= 0) return;
  timespec pause{};
  // e.g. 1500 ms becomes 1 s and 500000000 ns.
  pause.tv_sec = static_cast<time_t>(ms / 1000);
  pause.tv_nsec = static_cast<decltype(pause.tv_nsec)>(ms % 1000 * 1000000);
  // After a signal, nanosleep writes the time still owed into pause, so the loop sleeps only the
  // rest.
  while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

bool StderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }
bool StdoutIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

Result<std::string> ReadWholeFile(const std::string& path,
                                  std::size_t max_bytes) {
  const bool standard_input = path == "-";
  const int fd = standard_input ? STDIN_FILENO
                                : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return Fail(Format(Tr("cannot read {0}: {1}"), path, std::strerror(errno)));
  }
  std::string contents;
  struct stat about {};
  // A regular file's size sets the capacity in one step, capped at max_bytes + 1; pipes, devices
  // and files that report size 0 start empty.
  if (::fstat(fd, &about) == 0 && S_ISREG(about.st_mode) && about.st_size > 0) {
    contents.reserve(
        std::min(static_cast<std::size_t>(about.st_size), max_bytes + 1));
  }
  char buffer[65536];
  ssize_t got = 0;
  // Reading stops once more than max_bytes are held, so a result longer than max_bytes tells the
  // caller the input was too big; e.g. max_bytes 100 asks for 101 bytes and stops after them.
  while (contents.size() <= max_bytes) {
    const std::size_t want =
        std::min(sizeof(buffer), max_bytes + 1 - contents.size());
    got = ::read(fd, buffer, want);
    if (got == 0) break;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    // Grown by doubling, but never past what may be read (and then at
    // once, not by one more copy for the last byte).
    const std::size_t needed = contents.size() + static_cast<std::size_t>(got);
    if (needed > contents.capacity()) {
      // e.g. max_bytes 100000: the first 65536 bytes reserve 65536; the next read asks for only
      // 34465, and since doubling to 131072 passes the limit, 100001 is reserved instead.
      const std::size_t grown = std::max(needed, 2 * contents.capacity());
      contents.reserve(grown >= max_bytes ? max_bytes + 1 : grown);
    }
    contents.append(buffer, static_cast<std::size_t>(got));
  }
  // errno is saved before close can change it; it is read only when the last read failed.
  const int error = errno;
  if (!standard_input) ::close(fd);
  // got holds the last read's result, so end of file or a full limit is success and only a failed
  // read is an error.
  if (got < 0) {
    return Fail(
        Format(Tr("cannot read {0}: {1}"),
               standard_input ? std::string(Tr("standard input")) : path,
               std::strerror(error)));
  }
  return contents;
}

}  // namespace qitong::cli::sys
