// IPv4 addresses as text, read strictly and written back: no OS header, so
// the window's component and qitong-wol read them the same way everywhere.
#ifndef QITONG_NET_IPV4_H_
#define QITONG_NET_IPV4_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qitong::net {

// Four parts of one to three decimal digits without a leading zero, each
// at most 255, into host byte order: what inet_pton takes. inet_aton's
// "1", octal and hex forms surprise people; no name lookups.
std::optional<std::uint32_t> ParseIpv4(std::string_view text);

// "192.0.2.1".
std::string FormatIpv4(std::uint32_t address);

}  // namespace qitong::net

#endif  // QITONG_NET_IPV4_H_
