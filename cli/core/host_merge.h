// scan --save: what a scan heard, merged into a host file the user keeps.
// The user's lines stay as they are, in their order, comments and all; a
// MAC heard again takes scan's destination and keeps its name; a MAC
// heard for the first time is added at the end as scan names it.
#ifndef QITONG_CLI_CORE_HOST_MERGE_H_
#define QITONG_CLI_CORE_HOST_MERGE_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cli/core/parse.h"
#include "cli/util/result.h"

namespace qitong::cli {

// One host as scan heard it.
struct HeardHost {
  MacAddress mac{};
  std::uint32_t address = 0;
  std::string name;         // scan's host column: a usable name or the address
  std::string destination;  // the subnet's broadcast, as scan writes it
};

struct MergedHostFile {
  std::string contents;
  // "FILE:LINE: ..." for each line whose name resolves to an address where
  // another MAC answers now: a machine replaced, or an address reused.
  std::vector<std::string> moved;
  std::size_t added = 0;
  std::size_t updated = 0;
};

// The names of the file's MAC lines, to be looked up before the merge
// (addresses among them too: they stand for themselves). Fails with the
// file's errors, as MergeHostFile would.
Result<std::vector<std::string>> HostFileNames(std::string_view contents,
                                               std::string_view file_name);

// `contents` (empty for a new file) with `heard` merged in; `header` (a
// comment line and its "\n") goes before the lines added. `resolved` holds
// the addresses HostFileNames' names were found at; a name missing from
// it is not compared. A file with errors fails with them and is not
// merged: it is left for the user to mend.
Result<MergedHostFile> MergeHostFile(
    std::string_view contents, std::string_view file_name,
    const std::vector<HeardHost>& heard,
    const std::map<std::string, std::uint32_t, std::less<>>& resolved,
    std::string_view header);

}  // namespace qitong::cli

#endif  // QITONG_CLI_CORE_HOST_MERGE_H_
