// Names the system knows: host names to IPv4 addresses (its resolver) and
// to MAC addresses (the ethers database). One implementation per
// platform: names_posix.cc, names_win32.cc.
#ifndef QITONG_CLI_SYS_NAMES_H_
#define QITONG_CLI_SYS_NAMES_H_

#include <cstdint>
#include <optional>
#include <string_view>

#include "cli/core/ipv4.h"
#include "cli/core/parse.h"
#include "cli/util/result.h"
#include "cli/util/translate.h"

namespace qitong::cli::sys {

// The first IPv4 address of a host name, from the system's resolver.
Result<std::uint32_t> LookUpIpv4(std::string_view host);

// An IPv4 address as written, or else a host name looked up.
inline Result<std::uint32_t> ResolveIpv4(std::string_view host) {
  if (const std::optional<std::uint32_t> address = ParseIpv4(host)) {
    return *address;
  }
  if (!IsHostName(host)) {
    return Fail(
        Format(Tr("{0} is not an IPv4 address or host name"), Quoted(host)));
  }
  return LookUpIpv4(host);
}

// The ethers database (ether_hostton: /etc/ethers and its NSS sources);
// nothing where the platform has none.
std::optional<MacAddress> LookUpEthers(std::string_view name);

}  // namespace qitong::cli::sys

#endif  // QITONG_CLI_SYS_NAMES_H_
