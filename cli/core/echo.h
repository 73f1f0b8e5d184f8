// ICMP echo requests as status sends them, and the replies it takes as
// answers to its own: each request says which target and try it is, and
// carries a token of that target's address, target and try under the run's
// secret key, so that a reply names what it answers, another program's
// replies (a raw socket sees them all) are passed over, and whoever sees
// one request cannot forge the replies of any other.
#ifndef QITONG_CLI_CORE_ECHO_H_
#define QITONG_CLI_CORE_ECHO_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cli/core/siphash.h"

namespace qitong::cli {

// The ICMP header, and the payload: "QTWS", target, try, token (8 bytes).
inline constexpr std::size_t kEchoBytes = 8 + 20;

// A run's secret: 128 bits from the system's random source.
using EchoKey = SipKey;

// Which target (by its place in the list) and which of its tries.
struct ProbeRequest {
  std::size_t index = 0;
  std::uint32_t attempt = 0;
  bool operator==(const ProbeRequest&) const = default;
};

// The Internet checksum (RFC 1071) of `bytes`.
std::uint16_t InternetChecksum(std::string_view bytes);

// The token of `request` to `address`: SipHash-2-4 under `key` of the
// address, the target and the try.
std::uint64_t EchoToken(const EchoKey& key, std::uint32_t address,
                        const ProbeRequest& request);

// An echo request (type 8) to `address` with its checksum. The kernel
// replaces the identifier (and the checksum) of what an ICMP socket sends.
std::string EchoRequest(std::uint16_t identifier, std::uint16_t sequence,
                        const EchoKey& key, std::uint32_t address,
                        const ProbeRequest& request);

// The request an echo reply (type 0, code 0) from `from` answers, when it
// is one of this run's: its payload carries the token of that target and
// try to `from`, and, where `identifier` is given (a raw socket's), its
// identifier is that. `bytes` starts with an IPv4 header when
// `with_ip_header` (a raw socket's reads do).
std::optional<ProbeRequest> ReadEchoReply(
    std::string_view bytes, bool with_ip_header,
    std::optional<std::uint16_t> identifier, const EchoKey& key,
    std::uint32_t from);

}  // namespace qitong::cli

#endif  // QITONG_CLI_CORE_ECHO_H_
