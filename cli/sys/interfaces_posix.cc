// The interfaces from getifaddrs: one walk for send, listen and doctor.
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "cli/sys/interfaces.h"
#include "cli/util/translate.h"
#include "net/socket_ops.h"

namespace qitong::cli::sys {
namespace {

// Frees getifaddrs' list in one place.
class InterfaceList {
 public:
  // On failure list_ stays null, which ListInterfaces checks, and errno still holds the reason
  // from getifaddrs.
  InterfaceList() {
    if (::getifaddrs(&list_) != 0) list_ = nullptr;
  }
  ~InterfaceList() {
    if (list_ != nullptr) ::freeifaddrs(list_);
  }
  InterfaceList(const InterfaceList&) = delete;
  InterfaceList& operator=(const InterfaceList&) = delete;
  const ifaddrs* get() const { return list_; }

 private:
  ifaddrs* list_ = nullptr;
};

// Callers pass only AF_INET addresses and their netmasks, so the cast to sockaddr_in holds.
std::uint32_t HostOrder(const sockaddr* address) {
  return ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
}

// getifaddrs gives one entry per address, so one interface comes up several times; its first entry
// creates the ListedInterface with index and flags, and later ones return it. The linear search
// keeps the system's order.
ListedInterface& Entry(std::vector<ListedInterface>& found,
                       const ifaddrs& entry) {
  const auto known = std::find_if(
      found.begin(), found.end(),
      [&](const ListedInterface& i) { return i.name == entry.ifa_name; });
  if (known != found.end()) return *known;
  ListedInterface& added = found.emplace_back();
  added.name = entry.ifa_name;
  added.index = ::if_nametoindex(entry.ifa_name);
  added.up = (entry.ifa_flags & IFF_UP) != 0;
  added.running = (entry.ifa_flags & IFF_RUNNING) != 0;
  added.loopback = (entry.ifa_flags & IFF_LOOPBACK) != 0;
  added.broadcast = (entry.ifa_flags & IFF_BROADCAST) != 0;
  return added;
}

}  // namespace

Result<std::vector<ListedInterface>> ListInterfaces() {
  InterfaceList list;
  if (list.get() == nullptr) {
    return Fail(Format(Tr("cannot list the network interfaces: {0}"),
                       std::strerror(errno)));
  }
  std::vector<ListedInterface> found;
  for (const ifaddrs* entry = list.get(); entry != nullptr;
       entry = entry->ifa_next) {
    // Entry runs before the null-address check, so an interface with no address is still listed.
    ListedInterface& walked = Entry(found, *entry);
    const sockaddr* address = entry->ifa_addr;
    if (address == nullptr) continue;
    if (address->sa_family == AF_PACKET) {
      const auto* link = reinterpret_cast<const sockaddr_ll*>(address);
      // Only 6-byte link addresses are taken as a MAC; others leave mac unset.
      if (link->sll_halen == ETH_ALEN) {
        MacAddress mac{};
        std::memcpy(mac.data(), link->sll_addr, mac.size());
        walked.mac = mac;
      }
    } else if (address->sa_family == AF_INET && entry->ifa_netmask != nullptr) {
      walked.ipv4.push_back(
          {HostOrder(address), std::popcount(HostOrder(entry->ifa_netmask))});
    }
  }
  return found;
}

LinkState StateOf(const Interface& chosen) {
  ifreq request{};
  // The interface is found by index, not name, so a renamed one is still followed; an index no
  // longer in use means it is gone.
  if (::if_indextoname(chosen.index, request.ifr_name) == nullptr) {
    return LinkState::kGone;
  }
  const net::SocketHandle socket(
      ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!socket || ::ioctl(socket.get(), SIOCGIFFLAGS, &request) != 0) {
    // A failed socket or ioctl other than ENODEV leaves the state unknown, and it is reported as
    // up.
    return errno == ENODEV ? LinkState::kGone : LinkState::kUp;
  }
  const auto flags = static_cast<unsigned>(request.ifr_flags);
  // Up only with both IFF_UP and IFF_RUNNING, the flag that shows a carrier.
  return (flags & IFF_UP) != 0 && (flags & IFF_RUNNING) != 0 ? LinkState::kUp
                                                             : LinkState::kDown;
}

}  // namespace qitong::cli::sys
