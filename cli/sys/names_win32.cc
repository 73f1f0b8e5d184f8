// Host names through Windows Sockets 2's resolver; Windows has no ethers
// database.
// winsock2.h first: windows.h, which the others bring, must follow it.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
// clang-format on

#include "cli/sys/names.h"
#include "cli/sys/socket.h"
#include "cli/sys/win32_support.h"
#include "cli/util/translate.h"
#include "wake/utf16.h"

namespace qitong::cli::sys {

Result<std::uint32_t> LookUpIpv4(std::string_view host) {
  if (!SocketsStarted()) return Fail(Tr("cannot start Windows Sockets 2.2"));
  ADDRINFOW hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  ADDRINFOW* found = nullptr;
  const std::wstring name = Utf8ToWide(host);
  const int status = ::GetAddrInfoW(name.c_str(), nullptr, &hints, &found);
  if (status != 0 || found == nullptr) {
    return Fail(Format(Tr("cannot find the IPv4 address of {0}: {1}"),
                       Quoted(host), ErrorText(status)));
  }
  const std::uint32_t address = ntohl(
      reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
  ::FreeAddrInfoW(found);
  return address;
}

// Windows has no ethers database; the target readers refuse names before
// they get here.
std::optional<MacAddress> LookUpEthers(std::string_view) {
  return std::nullopt;
}

}  // namespace qitong::cli::sys
