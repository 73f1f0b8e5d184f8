// Everything `send` will do, worked out and checked before anything is
// sent: the rules between its options, the targets read and looked up,
// where each packet goes. The system's answers come through `Lookups`, so
// that the rules run without a network.
#ifndef QITONG_CLI_CORE_SEND_PLAN_H_
#define QITONG_CLI_CORE_SEND_PLAN_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/core/interface.h"
#include "cli/core/lookups.h"
#include "cli/core/options.h"
#include "cli/core/parse.h"
#include "cli/core/targets.h"
#include "cli/util/result.h"

namespace qitong::cli {

enum class Transport {
  kUdp4,  // to an IPv4 address and port
  kUdp6,  // to ff02::1 and port on the interface
  kRaw,   // a whole Ethernet frame on the interface
};

// One packet to send, kept small: its text and bytes are made when needed.
struct Outgoing {
  MacAddress mac{};
  Transport transport = Transport::kUdp4;
  std::uint32_t address = 0;
  std::uint16_t port = 0;
  const std::string* host = nullptr;  // the ethers name it was looked up by
};

struct WaitTarget {
  std::string text;  // "HOST:PORT"
  std::uint32_t address = 0;
  std::uint16_t port = kDefaultWaitPort;
  std::int64_t timeout_ms = 0;
};

struct SendPlan {
  Transport transport = Transport::kUdp4;
  // --also-raw: each target's datagram is followed by its frame, and
  // `datagrams` holds both (Outgoing::transport tells them apart).
  bool also_raw = false;
  std::optional<Interface> chosen;  // --interface
  // Outgoing::host points into these.
  std::vector<TargetList> lists;
  std::vector<Outgoing> datagrams;
  std::vector<std::uint8_t> password;
  int count = 1;
  std::int64_t interval_ms = 0;
  std::optional<WaitTarget> wait;
};

// The plan, or every problem found, one line each (joined by "\n"): any
// one of them stops the command before it sends.
Result<SendPlan> MakeSendPlan(const SendOptions& options, Lookups& lookups);

// "00:11:22:33:44:55 (pc1)": the MAC and the name it was looked up by.
std::string Label(const Outgoing& out);
// "192.0.2.255:9", "[ff02::1%eth0]:9" or "eth0 ff:ff:ff:ff:ff:ff type
// 0x0842".
std::string Destination(const SendPlan& plan, const Outgoing& out);
// The datagram's payload, or for a frame the whole frame.
std::string Bytes(const SendPlan& plan, const Outgoing& out);

}  // namespace qitong::cli

#endif  // QITONG_CLI_CORE_SEND_PLAN_H_
