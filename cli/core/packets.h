// What `send` puts on the wire: the standard Magic Packet of a strictly
// read MAC, with an optional SecureOn password, and the Ethernet frame that
// carries it without IP.
#ifndef QITONG_CLI_CORE_PACKETS_H_
#define QITONG_CLI_CORE_PACKETS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/core/parse.h"

namespace qitong::cli {

// The EtherType of Wake-on-LAN frames sent without IP.
inline constexpr std::uint16_t kWakeEtherType = 0x0842;

// Six 0xFF, sixteen copies of the MAC, then the password (0, 4 or 6 bytes):
// 102, 106 or 108 bytes.
std::string MagicPacket(const MacAddress& mac,
                        const std::vector<std::uint8_t>& password);

// Destination, source, EtherType 0x0842, then the payload unpadded (the
// kernel pads short frames).
std::string EthernetFrame(const MacAddress& destination,
                          const MacAddress& source, std::string_view payload);

}  // namespace qitong::cli

#endif  // QITONG_CLI_CORE_PACKETS_H_
