// scan's way of learning which addresses of a connected subnet answer,
// and with which MAC: ARP requests on a packet socket where the user may
// open one, else the kernel's own resolution (a datagram to each address's
// discard port, then the neighbour table); the IP Helper's ARP on Windows.
// One implementation per platform: scan_posix.cc, scan_win32.cc.
#ifndef QITONG_CLI_SYS_SCAN_H_
#define QITONG_CLI_SYS_SCAN_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/core/ask_loop.h"
#include "cli/core/parse.h"
#include "cli/util/result.h"

namespace qitong::cli::sys {

enum class ScanMethod {
  kArp,        // our own ARP requests on a packet socket (CAP_NET_RAW)
  kNeighbour,  // the kernel resolves; its neighbour table is read (netlink)
  kIpHelper,   // Windows: SendARP
};
std::string_view ScanMethodName(ScanMethod method);

// Where the requests go out: the interface and our own address and MAC on
// the subnet scanned (the ARP request's sender fields).
struct ScanLink {
  unsigned index = 0;
  std::uint32_t source = 0;
  std::optional<MacAddress> mac;
};

struct ScanReply {
  std::uint32_t address = 0;
  MacAddress mac{};
  // The system's own resolution of the address failed (kNeighbour): it
  // is down, and `mac` means nothing.
  bool gave_up = false;
  std::int64_t at_us = 0;  // NowUs() when it was read
};

class Scanner {
 public:
  virtual ~Scanner() = default;
  // One request for `address`: an ARP request, or whatever makes the
  // system ask. One that cannot go out is a try without an answer; one
  // the system cannot take now (a full send buffer) is kBusy.
  virtual AskSent Ask(std::uint32_t address) = 0;
  // The replies that came, as soon as there is one, or none at `until_us`
  // (NowUs's clock). Every reply is given, so that two MACs answering for
  // one address are both seen; the same one may come more than once.
  virtual std::vector<ScanReply> Wait(std::int64_t until_us) = 0;
  virtual ScanMethod method() const = 0;
  // ARP requests on the wire for each Ask: the kernel's mcast_solicit
  // where it resolves (kNeighbour), else one.
  virtual int RequestsPerAsk() const { return 1; }
  // Why no request can be answered at all, once the system has said so
  // (Windows without a working SendARP, say): scan stops there.
  virtual std::optional<std::string> Refusal() const { return std::nullopt; }
  // The interface went down or away since it was opened.
  virtual bool LinkDown() const { return false; }
};

// The best method this user has on `link`: kArp when a packet socket can be
// had, else kNeighbour (POSIX); kIpHelper on Windows. Fails with one line
// saying why when no method can be had.
Result<std::unique_ptr<Scanner>> OpenScanner(const ScanLink& link);

// The name of the interface a datagram to `address` would leave by, from
// the routing table; nothing when there is no route.
std::optional<std::string> InterfaceToward(std::uint32_t address);

}  // namespace qitong::cli::sys

#endif  // QITONG_CLI_SYS_SCAN_H_
