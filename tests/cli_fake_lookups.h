// A made-up system for the plans' table tests: interfaces, names, an ethers
// database and files as tables each test fills in.
#ifndef QITONG_TESTS_CLI_FAKE_LOOKUPS_H_
#define QITONG_TESTS_CLI_FAKE_LOOKUPS_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/core/interface.h"
#include "cli/core/ipv4.h"
#include "cli/core/lookups.h"
#include "cli/core/parse.h"
#include "cli/util/result.h"

namespace qitong::cli {

// What the real ChooseInterface says of an interface not in the list, as
// --interface named it: the plans pass it on as it is.
inline std::string NoInterface(std::string_view name) {
  return ChooseInterface({}, name, "--interface").error();
}

class FakeLookups final : public Lookups {
 public:
  // Chosen from as the system's list is, by the real ChooseInterface.
  std::vector<ListedInterface> interfaces;
  std::map<std::string, std::uint32_t, std::less<>> hosts;
  std::map<std::string, MacAddress, std::less<>> ethers;
  std::map<std::string, std::string, std::less<>> files;
  // Host folders; a folder's files are those of `files` in it, "*.txt".
  std::vector<std::string> folders;
  int resolved = 0;  // lookups asked for, addresses as written included
  std::int64_t resolve_within_ms = -1;  // ResolveAll's last deadline

  Result<Interface> FindInterface(std::string_view name,
                                  std::string_view option) override {
    return ChooseInterface(interfaces, name, option);
  }
  Result<std::uint32_t> ResolveIpv4(std::string_view host) override {
    ++resolved;
    if (const std::optional<std::uint32_t> address = ParseIpv4(host)) {
      return *address;
    }
    const auto found = hosts.find(host);
    if (found == hosts.end()) {
      return Fail("cannot find the IPv4 address of " + Quoted(host));
    }
    return found->second;
  }
  std::vector<Result<std::uint32_t>> ResolveAll(
      const std::vector<std::string>& names, std::int64_t within_ms) override {
    resolve_within_ms = within_ms;
    return Lookups::ResolveAll(names, within_ms);
  }
  std::optional<MacAddress> LookUpEthers(std::string_view name) override {
    const auto found = ethers.find(name);
    if (found == ethers.end()) return std::nullopt;
    return found->second;
  }
  Result<std::string> ReadWholeFile(const std::string& path,
                                    std::size_t max_bytes) override {
    // A device that never ends gives what was asked for, and one more.
    if (path == "/dev/zero") return std::string(max_bytes + 1, '\0');
    const auto found = files.find(path);
    if (found == files.end()) return Fail("cannot read " + path);
    return found->second;
  }
  std::vector<std::string> HostFolders() override { return folders; }
  std::vector<std::string> ListHostFiles(const std::string& folder) override {
    std::vector<std::string> in;
    for (const auto& [path, contents] : files) {
      if (path.starts_with(folder + "/") && path.ends_with(".txt") &&
          path.find('/', folder.size() + 1) == std::string::npos) {
        in.push_back(path);
      }
    }
    return in;
  }
};

}  // namespace qitong::cli

#endif  // QITONG_TESTS_CLI_FAKE_LOOKUPS_H_
