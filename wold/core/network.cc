/*
 * Parses --open-network blocks and tests addresses against them. ReadAddress turns text into 16
 * bytes plus an IPv6 flag, folding IPv4-mapped IPv6 into plain IPv4, and SamePrefix compares the
 * leading prefix bits. ParseNetwork builds a Network from that and refuses host bits beyond the
 * prefix. Contains reads the peer address the same way, then checks the family before the prefix.
 */
#include "wold/core/network.h"

#include <arpa/inet.h>

#include <cstring>
#include <string>

#include "cli/core/parse.h"
#include "cli/util/translate.h"

namespace qitong::wold {
namespace {

struct Address {
  bool v6 = false;
  std::array<std::uint8_t, 16> bytes{};
};

// A zone such as "%eth0" is dropped before parsing, and the 64-byte cap bounds the copy handed to
// inet_pton. An IPv4 address fills the first four bytes and leaves the rest zero.
std::optional<Address> ReadAddress(std::string_view text) {
  const std::size_t zone = text.find('%');
  if (zone != std::string_view::npos) text = text.substr(0, zone);
  if (text.size() > 64) return std::nullopt;
  const std::string copy(text);
  Address address;
  if (::inet_pton(AF_INET, copy.c_str(), address.bytes.data()) == 1) {
    return address;
  }
  if (::inet_pton(AF_INET6, copy.c_str(), address.bytes.data()) != 1) {
    return std::nullopt;
  }
  static constexpr std::uint8_t kMapped[12] = {0, 0, 0, 0, 0,    0,
                                               0, 0, 0, 0, 0xFF, 0xFF};
  if (std::memcmp(address.bytes.data(), kMapped, sizeof(kMapped)) == 0) {
    std::memmove(address.bytes.data(), address.bytes.data() + 12, 4);
    std::memset(address.bytes.data() + 4, 0, 12);
    return address;
  }
  address.v6 = true;
  return address;
}

// Whole bytes are compared under 0xFF and a last partial byte under its top bits: prefix 20 checks
// bytes 0 and 1 whole and byte 2 under 0xF0. Prefix 0 compares nothing and matches any address.
bool SamePrefix(const std::array<std::uint8_t, 16>& a,
                const std::array<std::uint8_t, 16>& b, int prefix) {
  int bits = prefix;
  for (std::size_t i = 0; bits > 0; ++i, bits -= 8) {
    const unsigned mask = bits >= 8 ? 0xFFu : (0xFFu << (8 - bits)) & 0xFFu;
    if (((a[i] ^ b[i]) & mask) != 0) return false;
  }
  return true;
}

}  // namespace

bool Network::Contains(std::string_view text) const {
  const std::optional<Address> candidate = ReadAddress(text);
  if (!candidate || candidate->v6 != v6) return false;
  return SamePrefix(candidate->bytes, address, prefix);
}

cli::Result<Network> ParseNetwork(std::string_view text) {
  const auto refuse = [&] {
    return cli::Fail(cli::Format(
        cli::Tr("{0} is not a network (ADDRESS/PREFIX, as 192.0.2.0/24 or "
                "fd00::/8)"),
        cli::Quoted(text)));
  };
  const std::size_t slash = text.find('/');
  const std::optional<Address> address = ReadAddress(text.substr(0, slash));
  // ReadAddress would strip a zone and accept the rest, so a network text containing "%" is
  // refused here.
  if (!address || text.substr(0, slash).find('%') != std::string_view::npos) {
    return refuse();
  }
  Network network;
  network.v6 = address->v6;
  network.address = address->bytes;
  // With no slash the block is the single address, /32 or /128.
  const int most = network.v6 ? 128 : 32;
  network.prefix = most;
  if (slash != std::string_view::npos) {
    cli::Result<std::int64_t> prefix =
        cli::ParseInteger(text.substr(slash + 1), "prefix", 0, most);
    if (!prefix) return refuse();
    network.prefix = static_cast<int>(*prefix);
  }
  // Host bits: the address against itself cut to its prefix.
  std::array<std::uint8_t, 16> cut = network.address;
  for (int bit = network.prefix; bit < most; ++bit) {
    cut[static_cast<std::size_t>(bit / 8)] &=
        static_cast<std::uint8_t>(~(0x80u >> (bit % 8)));
  }
  if (cut != network.address) {
    return cli::Fail(
        cli::Format(cli::Tr("{0} has address bits set beyond its /{1}"),
                    cli::Quoted(text), network.prefix));
  }
  return network;
}

}  // namespace qitong::wold
