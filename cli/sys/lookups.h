// The plans' questions (core/lookups.h), answered by this system.
#ifndef QITONG_CLI_SYS_LOOKUPS_H_
#define QITONG_CLI_SYS_LOOKUPS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/core/lookups.h"
#include "cli/sys/files.h"
#include "cli/sys/interfaces.h"
#include "cli/sys/names.h"

namespace qitong::cli::sys {

// Answers each Lookups question it overrides by passing it on to the sys function of the same
// name, so plans get this platform's interfaces, resolver, ethers database and files. It holds no
// state; ResolveAll is not overridden here and stays as Lookups defines it.
class SystemLookups final : public Lookups {
 public:
  Result<Interface> FindInterface(std::string_view name,
                                  std::string_view option) override {
    return sys::FindInterface(name, option);
  }
  Result<std::uint32_t> ResolveIpv4(std::string_view host) override {
    return sys::ResolveIpv4(host);
  }
  std::optional<MacAddress> LookUpEthers(std::string_view name) override {
    return sys::LookUpEthers(name);
  }
  Result<std::string> ReadWholeFile(const std::string& path,
                                    std::size_t max_bytes) override {
    return sys::ReadWholeFile(path, max_bytes);
  }
  std::vector<std::string> HostFolders() override { return sys::HostFolders(); }
  std::vector<std::string> ListHostFiles(const std::string& folder) override {
    return sys::ListHostFiles(folder);
  }
};

}  // namespace qitong::cli::sys

#endif  // QITONG_CLI_SYS_LOOKUPS_H_
