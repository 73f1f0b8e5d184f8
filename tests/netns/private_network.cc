/*
 * Decides whether the test binary runs in a network namespace of its own, and gives a reason
 * whenever it says no. It first compares the process's namespace link with pid 1's. It then
 * requires the interface list to be exactly lo and the two link names, which the environment may
 * override. Tests call InPrivateNetwork before anything can broadcast.
 */
#include "tests/netns/private_network.h"

#include <net/if.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

namespace qitong::netns {
namespace {

std::string FromEnvironment(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  // An unset variable and an empty one both fall back, so an empty QITONG_NETNS_LINK still gives
  // "qw0".
  return value != nullptr && *value != '\0' ? value : fallback;
}

// Empty when the link cannot be read (no permission, no /proc).
std::string NamespaceOf(const char* path) {
  std::array<char, 64> buffer{};
  // readlink writes no terminator, so the returned length bounds the string. A longer link is cut
  // to 63 bytes.
  const ssize_t length = ::readlink(path, buffer.data(), buffer.size() - 1);
  if (length <= 0) return {};
  return std::string(buffer.data(), static_cast<std::size_t>(length));
}

}  // namespace

std::string LinkName() { return FromEnvironment("QITONG_NETNS_LINK", "qw0"); }
std::string PeerName() { return FromEnvironment("QITONG_NETNS_PEER", "qw1"); }

bool InPrivateNetwork(std::string& why) {
  const std::string self = NamespaceOf("/proc/self/ns/net");
  if (self.empty()) {
    why = "cannot read /proc/self/ns/net";
    return false;
  }
  // Unreadable without ptrace rights over pid 1; the link check below
  // stands on its own then.
  if (self == NamespaceOf("/proc/1/ns/net")) {
    why =
        "in the initial network namespace; run under tests/netns/run-in-netns";
    return false;
  }

  struct if_nameindex* names = ::if_nameindex();
  if (names == nullptr) {
    why = "cannot list the network interfaces";
    return false;
  }
  std::vector<std::string> links;
  // The array from if_nameindex ends with an entry whose index is 0.
  for (const struct if_nameindex* name = names; name->if_index != 0; ++name) {
    links.emplace_back(name->if_name);
  }
  ::if_freenameindex(names);
  std::sort(links.begin(), links.end());
  std::vector<std::string> expected = {"lo", LinkName(), PeerName()};
  // Both lists are sorted so that order is ignored. Any extra or duplicate interface still makes
  // them differ.
  std::sort(expected.begin(), expected.end());
  if (links != expected) {
    why = "the network interfaces are not just lo, " + LinkName() + " and " +
          PeerName() + "; run under tests/netns/run-in-netns";
    return false;
  }
  return true;
}

}  // namespace qitong::netns
