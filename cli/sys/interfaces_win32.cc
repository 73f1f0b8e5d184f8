// The adapters from GetAdaptersAddresses: one walk for send, listen and
// doctor.
// clang-format off
#include <winsock2.h>
#include <iphlpapi.h>
// clang-format on

#include <cstring>

#include "cli/sys/interfaces.h"
#include "cli/sys/win32_support.h"
#include "cli/util/translate.h"
#include "wake/utf16.h"

namespace qitong::cli::sys {

Result<std::vector<ListedInterface>> ListInterfaces() {
  const AdapterList adapters;
  if (adapters.get() == nullptr) {
    return Fail(Tr("cannot list the network adapters"));
  }
  std::vector<ListedInterface> found;
  for (const IP_ADAPTER_ADDRESSES* adapter = adapters.get(); adapter != nullptr;
       adapter = adapter->Next) {
    // One entry per adapter, named by its friendly name in UTF-8, so an option must give that
    // name.
    ListedInterface& entry = found.emplace_back();
    entry.name = WideToUtf8(adapter->FriendlyName);
    entry.index = adapter->IfIndex;
    entry.up = adapter->OperStatus == IfOperStatusUp;
    entry.loopback = adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK;
    // Every adapter but a loopback one is taken to broadcast.
    entry.broadcast = !entry.loopback;
    if (adapter->PhysicalAddressLength == 6) {
      MacAddress mac{};
      std::memcpy(mac.data(), adapter->PhysicalAddress, mac.size());
      entry.mac = mac;
    }
    for (const IP_ADAPTER_UNICAST_ADDRESS* unicast =
             adapter->FirstUnicastAddress;
         unicast != nullptr; unicast = unicast->Next) {
      const sockaddr* address = unicast->Address.lpSockaddr;
      if (address == nullptr || address->sa_family != AF_INET) continue;
      // OnLinkPrefixLength already is the prefix length, such as 24 for a /24 network.
      entry.ipv4.push_back(
          {ntohl(
               reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr),
           static_cast<int>(unicast->OnLinkPrefixLength)});
    }
  }
  return found;
}

LinkState StateOf(const Interface& chosen) {
  const Result<std::vector<ListedInterface>> list = ListInterfaces();
  if (!list) return LinkState::kUp;  // cannot tell: as it was
  for (const ListedInterface& entry : *list) {
    // Matched by index alone; only OperStatus decides between up and down, with no separate
    // carrier check.
    if (entry.index == chosen.index) {
      return entry.up ? LinkState::kUp : LinkState::kDown;
    }
  }
  return LinkState::kGone;
}

}  // namespace qitong::cli::sys
