// What scan keeps of the ARP replies it hears, bounded whatever a host on
// the LAN sends: each (address, MAC) once, at most a few MACs an address
// and a bounded number of second MACs in all, the rest only counted; and
// the conflicts said in one pass, a bounded number of lines.
#ifndef QITONG_CLI_CORE_SCAN_HEARD_H_
#define QITONG_CLI_CORE_SCAN_HEARD_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cli/core/parse.h"
#include "cli/core/scan_report.h"

namespace qitong::cli {

// Listed for one address; any more are counted.
inline constexpr std::size_t kMostMacsPerAddress = 8;
// Listed beyond the first MAC of each address, in all: the first MAC of
// every address is always kept, so no flood pushes a real host out.
inline constexpr std::size_t kMostSecondMacs = 1024;
// Conflict messages; one line more says how many addresses are left.
inline constexpr std::size_t kMostConflictMessages = 16;

class HeardPairs {
 public:
  void Add(std::uint32_t address, const MacAddress& mac);
  // In the order of addresses, then MACs; those sharing an address marked
  // as a conflict, the first of them carrying the count not listed.
  std::vector<ScanHost> Hosts() const;

 private:
  // Remembered to count each MAC not listed once; past this, counted
  // each time it comes.
  static constexpr std::size_t kMostRemembered = 65536;
  struct Entry {
    std::vector<MacAddress> macs;
    std::uint64_t more = 0;
  };
  std::map<std::uint32_t, Entry> heard_;
  std::set<std::pair<std::uint32_t, MacAddress>> not_listed_;
  std::size_t second_macs_ = 0;
};

// "address conflict: 192.0.2.7 is answered for by MAC, MAC, and 3 more",
// one a conflict, at most kMostConflictMessages, then how many are left.
std::vector<std::string> ConflictMessages(const std::vector<ScanHost>& hosts);

}  // namespace qitong::cli

#endif  // QITONG_CLI_CORE_SCAN_HEARD_H_
