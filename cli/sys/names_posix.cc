// Host names through glibc's resolver (internationalized ones too), and
// the ethers database.
#include <locale.h>
#include <netdb.h>
#include <netinet/ether.h>

#include <cstring>
#include <string>

#include "cli/sys/names.h"
#include "cli/sys/sockaddr.h"

namespace qitong::cli::sys {

Result<std::uint32_t> LookUpIpv4(std::string_view host) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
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
  if (::ether_hostton(host.c_str(), &found) != 0) return std::nullopt;
  MacAddress mac{};
  std::memcpy(mac.data(), found.ether_addr_octet, mac.size());
  return mac;
}

}  // namespace qitong::cli::sys
