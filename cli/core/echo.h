// ICMP echo requests as status sends them, and the replies it takes as
// answers to its own: each request carries a nonce of the run and which
// target and try it is, so that a reply names what it answers and
// another program's replies (a raw socket sees them all) are passed over.
#ifndef QITONG_CLI_CORE_ECHO_H_
#define QITONG_CLI_CORE_ECHO_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qitong::cli {

// The ICMP header, and the payload: "QTWS", nonce, target, try.
inline constexpr std::size_t kEchoBytes = 8 + 16;

// Which target (by its place in the list) and which of its tries.
struct ProbeRequest {
  std::size_t index = 0;
  std::uint32_t attempt = 0;
  bool operator==(const ProbeRequest&) const = default;
};

// The Internet checksum (RFC 1071) of `bytes`.
std::uint16_t InternetChecksum(std::string_view bytes);

// An echo request (type 8) with its checksum. The kernel replaces the
// identifier (and the checksum) of what an ICMP socket sends.
std::string EchoRequest(std::uint16_t identifier, std::uint16_t sequence,
                        std::uint32_t nonce, const ProbeRequest& request);

// The request an echo reply (type 0, code 0) answers, when it is one of
// this run's: its payload carries `nonce`, and, where `identifier` is
// given (a raw socket's), its identifier is that. `bytes` starts with an
// IPv4 header when `with_ip_header` (a raw socket's reads do).
std::optional<ProbeRequest> ReadEchoReply(
    std::string_view bytes, bool with_ip_header,
    std::optional<std::uint16_t> identifier, std::uint32_t nonce);

}  // namespace qitong::cli

#endif  // QITONG_CLI_CORE_ECHO_H_
