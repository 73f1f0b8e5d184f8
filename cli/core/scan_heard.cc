/*
 * Keeps each (address, MAC) pair heard once, within fixed bounds. Add always lists an address's
 * first MAC, lists further ones only while both the per-address limit and the overall limit allow,
 * and counts the rest. Hosts turns the map into ScanHost rows in address order, then MAC order.
 * ConflictMessages reads those rows back and relies on the rows of one address being adjacent.
 */
#include "cli/core/scan_heard.h"

#include <algorithm>

#include "cli/core/ipv4.h"
#include "cli/util/translate.h"

namespace qitong::cli {

void HeardPairs::Add(std::uint32_t address, const MacAddress& mac) {
  Entry& entry = heard_[address];
  if (std::find(entry.macs.begin(), entry.macs.end(), mac) !=
      entry.macs.end()) {
    return;
  }
  // The first MAC of an address is always listed; a ninth MAC for one address, or any second MAC
  // once 1024 have been listed in all, goes to the count instead.
  if (entry.macs.empty() || (entry.macs.size() < kMostMacsPerAddress &&
                             second_macs_ < kMostSecondMacs)) {
    if (!entry.macs.empty()) ++second_macs_;
    entry.macs.push_back(mac);
    return;
  }
  if (not_listed_.size() < kMostRemembered) {
    // While the set has room, a repeated unlisted pair is counted only once; once the set is full,
    // every such reply is counted.
    if (!not_listed_.emplace(address, mac).second) return;
  }
  ++entry.more;
}

std::vector<ScanHost> HeardPairs::Hosts() const {
  std::vector<ScanHost> hosts;
  for (const auto& [address, entry] : heard_) {
    std::vector<MacAddress> macs = entry.macs;
    std::sort(macs.begin(), macs.end());
    const bool conflict = macs.size() > 1 || entry.more > 0;
    for (const MacAddress& mac : macs) {
      // Only the smallest MAC, the first of the sorted copy, carries the count.
      hosts.push_back(
          {address, mac, "", conflict, &mac == macs.data() ? entry.more : 0});
    }
  }
  return hosts;
}

std::vector<std::string> ConflictMessages(const std::vector<ScanHost>& hosts) {
  std::vector<std::string> messages;
  std::size_t left = 0;
  for (std::size_t i = 0; i < hosts.size();) {
    std::size_t end = i + 1;
    while (end < hosts.size() && hosts[end].address == hosts[i].address) {
      ++end;
    }
    if (hosts[i].conflict) {
      // With 20 conflicting addresses there are 16 messages, then one line saying 4 more.
      if (messages.size() == kMostConflictMessages) {
        ++left;
      } else {
        std::string macs;
        for (std::size_t j = i; j < end; ++j) {
          macs += (j == i ? "" : ", ") + FormatMac(hosts[j].mac);
        }
        if (hosts[i].more > 0) {
          macs += Format(TrN(", and {0} more", ", and {0} more", hosts[i].more),
                         hosts[i].more);
        }
        messages.push_back(
            Format(Tr("address conflict: {0} is answered for by {1}"),
                   FormatIpv4(hosts[i].address), macs));
      }
    }
    i = end;
  }
  if (left > 0) {
    messages.push_back(Format(
        TrN("address conflict: {0} more address is answered for by more "
            "than one MAC address (see the comments in the output)",
            "address conflict: {0} more addresses are answered for by more "
            "than one MAC address (see the comments in the output)",
            left),
        left));
  }
  return messages;
}

}  // namespace qitong::cli
