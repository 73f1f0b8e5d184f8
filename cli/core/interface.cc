/*
 * Picks the entry of the system's interface list that --interface names and turns it into an
 * Interface. The Interface carries the broadcast and address the sends and listens use. A number
 * matches adapter indexes where the platform has them; anything else matches names. The failure
 * text depends on the platform and on whether the name was a number.
 */
#include "cli/core/interface.h"

#include "cli/core/ipv4.h"
#include "cli/core/platform.h"
#include "cli/util/translate.h"

namespace qitong::cli {
namespace {

std::optional<unsigned> ParseIndex(std::string_view text) {
  // Nine digits at most keep index * 10 from overflowing unsigned. For example, "12" gives 12,
  // while "eth0", "" and "0" give nothing, since 0 is no index.
  if (text.empty() || text.size() > 9) return std::nullopt;
  unsigned index = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    index = index * 10 + static_cast<unsigned>(c - '0');
  }
  return index == 0 ? std::nullopt : std::optional<unsigned>(index);
}

Interface Chosen(const ListedInterface& entry) {
  Interface found;
  found.name = entry.name;
  found.index = entry.index;
  found.mac = entry.mac;
  // An interface without broadcast (such as loopback) keeps name, index and MAC, but no address.
  if (!entry.broadcast) return found;
  for (const ListedInterface::Ipv4& ipv4 : entry.ipv4) {
    if (const auto broadcast = DirectedBroadcast(ipv4.address, ipv4.prefix)) {
      found.broadcast = broadcast;
      found.address = ipv4.address;
      return found;
    }
  }
  // When every address is /31 or /32, the first address is kept and the broadcast stays empty.
  if (!entry.ipv4.empty()) found.address = entry.ipv4.front().address;
  return found;
}

}  // namespace

Result<Interface> ChooseInterface(const std::vector<ListedInterface>& list,
                                  std::string_view name,
                                  std::string_view option) {
  const std::optional<unsigned> index =
      platform::kInterfaceIndexes ? ParseIndex(name) : std::nullopt;
  for (const ListedInterface& entry : list) {
    // A numeric name is compared only with indexes, so where indexes exist an adapter literally
    // named "12" is not matched by name.
    if (index ? entry.index == *index : entry.name == name) {
      return Chosen(entry);
    }
  }
  // Each text whole, for the translators.
  const std::string why =
      !platform::kInterfaceIndexes
          ? Format(Tr("no network interface is called {0}"), Quoted(name))
      : index ? Format(Tr("no network adapter is called {0} or has that "
                          "index (give its name as `netsh interface show "
                          "interface` shows it, or its index)"),
                       Quoted(name))
              : Format(Tr("no network adapter is called {0} (give its name "
                          "as `netsh interface show interface` shows it, or "
                          "its index)"),
                       Quoted(name));
  // When `option` is empty the bare reason is returned; otherwise it is prefixed as "--interface:
  // ...".
  if (option.empty()) return Fail(why);
  return Fail(Format(Tr("{0}: {1}"), option, why));
}

}  // namespace qitong::cli
