// Lookups whose ResolveAll asks for many names at once, on a few threads
// of their own, and stops waiting at its deadline: a slow or dead DNS
// server costs one wait, not one a name. The rest is the wrapped
// lookups' own.
#ifndef QITONG_CLI_SYS_PARALLEL_LOOKUPS_H_
#define QITONG_CLI_SYS_PARALLEL_LOOKUPS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "cli/core/lookups.h"

namespace qitong::cli::sys {

class ParallelLookups final : public Lookups {
 public:
  // ResolveAll calls `resolve` (ResolveIpv4's system function) from
  // threads that may outlive this object: a function, not a method.
  using Resolve = Result<std::uint32_t> (*)(std::string_view host);
  ParallelLookups(Lookups& inner, Resolve resolve)
      : inner_(inner), resolve_(resolve) {}

  Result<Interface> FindInterface(std::string_view name,
                                  std::string_view option) override {
    return inner_.FindInterface(name, option);
  }
  Result<std::uint32_t> ResolveIpv4(std::string_view host) override {
    return inner_.ResolveIpv4(host);
  }
  std::vector<Result<std::uint32_t>> ResolveAll(
      const std::vector<std::string>& hosts, std::int64_t within_ms) override;
  std::optional<MacAddress> LookUpEthers(std::string_view name) override {
    return inner_.LookUpEthers(name);
  }
  Result<std::string> ReadWholeFile(const std::string& path,
                                    std::size_t max_bytes) override {
    return inner_.ReadWholeFile(path, max_bytes);
  }
  std::vector<std::string> HostFolders() override {
    return inner_.HostFolders();
  }
  std::vector<std::string> ListHostFiles(const std::string& folder) override {
    return inner_.ListHostFiles(folder);
  }

 private:
  Lookups& inner_;
  Resolve resolve_;
};

}  // namespace qitong::cli::sys

#endif  // QITONG_CLI_SYS_PARALLEL_LOOKUPS_H_
