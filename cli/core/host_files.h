// The host files qitong-wol shares with the wake service: "MAC NAME
// [DESTINATION]" lines (as scan writes them and send -f reads them), in
// the folders Lookups::HostFolders gives, each file a group named after
// it ("lab.txt" is the group "lab").
#ifndef QITONG_CLI_CORE_HOST_FILES_H_
#define QITONG_CLI_CORE_HOST_FILES_H_

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/core/lookups.h"
#include "cli/core/parse.h"
#include "cli/util/result.h"

namespace qitong::cli {

// A file line that names a host.
struct HostLine {
  MacAddress mac{};
  std::optional<HostPort> destination;
  std::string origin;  // "FILE:LINE"
};

// The folders' files, read once, when a name is first asked for.
class HostFiles {
 public:
  explicit HostFiles(Lookups& lookups) : lookups_(lookups) {}

  // The first line naming `name` (exactly), folder by folder, file by
  // file in name order, line by line.
  const HostLine* Find(std::string_view name);
  // Where a name was looked for, ready for a message: "/etc/ethers,
  // FOLDER/*.txt, ...", beginning with the ethers database where the
  // platform has one.
  std::string Where();
  // The files' errors, a few: said beside a name found nowhere, as a
  // mistyped line would be why.
  const std::vector<std::string>& Errors();

 private:
  void Load();

  Lookups& lookups_;
  bool loaded_ = false;
  std::vector<std::string> folders_;
  std::map<std::string, HostLine, std::less<>> lines_;
  std::vector<std::string> errors_;
};

// The path of the group's file: GROUP.txt in the first folder that has
// one. Fails, saying where it looked, for a group found nowhere or a
// name that is no file name.
Result<std::string> FindGroupFile(std::string_view group, Lookups& lookups);

}  // namespace qitong::cli

#endif  // QITONG_CLI_CORE_HOST_FILES_H_
