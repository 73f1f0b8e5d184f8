// What a plan asks of the system: the program answers from the OS
// (sys/lookups.h), a test from a table. Every plan that reads targets,
// names or files takes one, so that its rules run without a network.
#ifndef QITONG_CLI_CORE_LOOKUPS_H_
#define QITONG_CLI_CORE_LOOKUPS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/core/interface.h"
#include "cli/core/parse.h"
#include "cli/util/problems.h"
#include "cli/util/result.h"

namespace qitong::cli {

class Lookups {
 public:
  virtual ~Lookups() = default;
  // The interface `option` (as "--interface") names; the message says so.
  virtual Result<Interface> FindInterface(std::string_view name,
                                          std::string_view option) = 0;
  // An IPv4 address as written, or the first IPv4 address of a host name.
  virtual Result<std::uint32_t> ResolveIpv4(std::string_view host) = 0;
  // Each of `hosts` as ResolveIpv4 answers it, all within `within_ms`
  // (where the system can ask at once); one unanswered by then fails.
  virtual std::vector<Result<std::uint32_t>> ResolveAll(
      const std::vector<std::string>& hosts, std::int64_t within_ms) {
    static_cast<void>(within_ms);
    std::vector<Result<std::uint32_t>> found;
    found.reserve(hosts.size());
    for (const std::string& host : hosts) found.push_back(ResolveIpv4(host));
    return found;
  }
  virtual std::optional<MacAddress> LookUpEthers(std::string_view name) = 0;
  // A whole file, or standard input for "-", when it has at most
  // `max_bytes`; of a longer one only its first max_bytes + 1, so that the
  // caller can tell without reading it all.
  virtual Result<std::string> ReadWholeFile(const std::string& path,
                                            std::size_t max_bytes) = 0;
  // The folders of host files, in the order a name is looked up in them:
  // the user's, then the system's. None where there are none.
  virtual std::vector<std::string> HostFolders() { return {}; }
  // The "*.txt" files of `folder` as paths, in name order; none when the
  // folder does not exist.
  virtual std::vector<std::string> ListHostFiles(const std::string& folder) {
    static_cast<void>(folder);
    return {};
  }
};

// The interface --interface names (`name`, when given), or nothing with
// its problem kept.
inline std::optional<Interface> ChosenInterface(std::string_view name,
                                                Lookups& lookups,
                                                Problems& problems) {
  if (name.empty()) return std::nullopt;
  return ValueOrProblem(lookups.FindInterface(name, "--interface"), problems);
}

}  // namespace qitong::cli

#endif  // QITONG_CLI_CORE_LOOKUPS_H_
