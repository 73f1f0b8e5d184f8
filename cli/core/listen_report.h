// listen's report as a person reads it: one line for each datagram or
// frame shown, and the counts when it ends.
#ifndef QITONG_CLI_CORE_LISTEN_REPORT_H_
#define QITONG_CLI_CORE_LISTEN_REPORT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/core/classify.h"

namespace qitong::cli {

// What arrived, as the system says it did (sys::Received adds its bytes).
struct Arrival {
  std::size_t length = 0;  // as sent; more than was read when cut
  bool is_frame = false;   // an EtherType 0x0842 frame; else a UDP datagram
  std::string from;        // IPv4 or IPv6 address, or the source MAC
  std::uint16_t from_port = 0;
  std::uint16_t port = 0;  // the local UDP port it came to
  std::string interface_name;
  std::int64_t wall_ms = 0;  // milliseconds since 1970, UTC
};

// "192.0.2.1:40000", "[2001:db8::1]:40000", or a frame's source MAC.
std::string SenderText(const Arrival& arrival);
// "udp/9" or "raw/0x0842".
std::string TransportText(const Arrival& arrival);

// "2026-12-16T12:47:00.355Z 192.0.2.1:40000 udp/9 on eth0 102 bytes for
// 00:11:22:33:44:55: well formed", with its newline.
std::string ListenLine(const Arrival& arrival, const PacketClass& packet);

// What was counted while listening, for the line that ends it.
struct ListenCounts {
  std::uint64_t shown = 0;
  std::uint64_t other = 0;      // datagrams that are no wake packet
  std::uint64_t elsewhere = 0;  // wake packets for another MAC
  bool only_one_mac = false;    // --mac: `elsewhere` is said
  std::uint64_t kernel_drops = 0;
};

// "3 wake packets, 1 other datagram, 0 dropped by the kernel".
std::string ListenSummary(const ListenCounts& counts);

// A UDP port another socket holds: `failure` (the system's "cannot listen
// on UDP port 9: ..."), who holds it where that could be seen (`pid` 0:
// unknown), and the wake ports not among `asked` to listen on instead.
std::string PortTakenText(std::string_view failure, std::uint16_t port, int pid,
                          std::string_view name,
                          const std::vector<std::uint16_t>& asked);

}  // namespace qitong::cli

#endif  // QITONG_CLI_CORE_LISTEN_REPORT_H_
