// ARP over Ethernet for IPv4 (RFC 826), as scan asks with it: a request
// for an address, and the replies that answer this machine's requests.
// Bytes from the network are read here, apart from any socket, so that a
// fuzz target reaches the reader.
#ifndef QITONG_CLI_CORE_ARP_H_
#define QITONG_CLI_CORE_ARP_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cli/core/parse.h"

namespace qitong::cli {

inline constexpr std::uint16_t kArpEtherType = 0x0806;
// Hardware and protocol types, lengths, operation, two pairs of
// addresses: no Ethernet header (a datagram packet socket adds it).
inline constexpr std::size_t kArpBytes = 28;

// "Who has `target`? Tell `sender_ip` at `sender_mac`."
std::string ArpRequest(const MacAddress& sender_mac, std::uint32_t sender_ip,
                       std::uint32_t target);

struct ArpAnswer {
  std::uint32_t address = 0;  // the sender's: the host that answers
  MacAddress mac{};
};

// An ARP reply for Ethernet and IPv4 addressed to `our_ip`; anything else
// (requests, other hosts' replies, other protocols, cut packets) is none.
// Bytes past the 28 are padding.
std::optional<ArpAnswer> ReadArpReply(std::string_view bytes,
                                      std::uint32_t our_ip);

}  // namespace qitong::cli

#endif  // QITONG_CLI_CORE_ARP_H_
