// qitong-wold's files under any text: host files as an inventory, token
// files, --open-network's blocks. None crashes; what is accepted holds
// together (one host per name, whatever the case; a token file written
// back reads the same; a token removed is gone, and only it).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "wold/core/inventory.h"
#include "wold/core/network.h"
#include "wold/core/tokens.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// Lower-cases ASCII letters only, so names that differ just in ASCII case fold to one.
std::string Folded(std::string name) {
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace qitong::wold;
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // Two host files, split at the first NUL.
  const std::size_t cut = std::min(input.find('\0'), input.size());
  const auto inventory = ReadInventory(
      {{"a/lab.txt", std::string(input.substr(0, cut))},
       {"home", std::string(input.substr(std::min(cut + 1, input.size())))}});
  if (inventory) {
    std::set<std::string> names;
    for (const Host& host : inventory->hosts()) {
      // A second host whose name folds the same makes the insert fail, so one name in any ASCII
      // case means one host.
      Check(names.insert(Folded(host.name)).second);
      // Each host's group is one of the two names the files were given here, lab or home.
      Check(host.group == "lab" || host.group == "home");
      Check(inventory->Find(host.name) == &host);
      Check(host.line >= 1);
    }
  } else {
    Check(!inventory.error().empty());
  }

  const auto tokens = ReadTokenFile(input, "tokens");
  if (tokens) {
    // Each entry, written back with TokenLine, must read again into the same names, hashes and
    // scopes, in the same order.
    std::string written;
    for (const TokenEntry& entry : tokens->entries()) {
      written += TokenLine(entry) + "\n";
    }
    const auto again = ReadTokenFile(written, "tokens");
    Check(again.ok() && again->entries().size() == tokens->entries().size());
    for (std::size_t i = 0; i < again->entries().size(); ++i) {
      const TokenEntry& a = tokens->entries()[i];
      const TokenEntry& b = again->entries()[i];
      Check(a.name == b.name && a.hash == b.hash &&
            a.scope.groups == b.scope.groups &&
            a.scope.hosts == b.scope.hosts &&
            a.scope.read_only == b.scope.read_only);
    }
    if (!tokens->entries().empty()) {
      const TokenEntry& first = tokens->entries().front();
      // Removing the first entry by name from the original text must leave exactly one entry
      // fewer, and none under that name.
      const auto kept = RemoveToken(input, "tokens", first.name);
      Check(kept.ok());
      const auto after = ReadTokenFile(*kept, "tokens");
      Check(after.ok() && after->FindName(first.name) == nullptr &&
            after->entries().size() + 1 == tokens->entries().size());
    }
    // The whole input is tried as a token, and any entry it matches must carry that text's hash.
    Check(tokens->Find(input) == nullptr ||
          tokens->Find(input)->hash == HashToken(input));
  } else {
    Check(!tokens.error().empty());
  }

  if (const auto network = ParseNetwork(input)) {
    // An accepted block has a prefix within its family's width and contains the address written
    // before its '/', which is the whole input when there is no '/'.
    Check(network->prefix >= 0 && network->prefix <= (network->v6 ? 128 : 32));
    Check(network->Contains(input.substr(0, input.find('/'))));
  }
  return 0;
}
