// What scan's seam says the same on both platforms: the methods' names.
#include "cli/sys/scan.h"

#include "cli/util/translate.h"

namespace qitong::cli::sys {

std::string_view ScanMethodName(ScanMethod method) {
  switch (method) {
    case ScanMethod::kArp:
      return Tr("ARP requests on a packet socket");
    case ScanMethod::kNeighbour:
      return Tr(
          "the kernel's own ARP (no CAP_NET_RAW for a packet socket): an "
          "empty datagram to each address's discard port, then the "
          "neighbour table");
    case ScanMethod::kIpHelper:
      return Tr("the IP Helper's SendARP");
  }
  return "";
}

}  // namespace qitong::cli::sys
