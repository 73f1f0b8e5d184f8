// The service's hosts: the host files that scan writes and send -f reads,
// each file a group named after it. Reading is a pure function of the
// files' names and texts, so that a reload, a table test and a fuzz target
// read them alike; only LoadInventory touches files, through the reader
// its caller gives.
#ifndef QITONG_WOLD_CORE_INVENTORY_H_
#define QITONG_WOLD_CORE_INVENTORY_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/core/parse.h"
#include "cli/util/result.h"

namespace qitong::wold {

// Where a line without a destination is sent, as qitong-wol send does.
inline constexpr std::string_view kDefaultDestinationHost = "255.255.255.255";
inline constexpr std::uint16_t kDefaultDestinationPort = 9;

struct Host {
  std::string name;
  cli::MacAddress mac{};
  std::string group;
  // As the line gives it; no port is port 9, no line's destination is
  // kDefaultDestinationHost.
  std::string destination_host;
  std::uint16_t destination_port = kDefaultDestinationPort;
  std::string file;  // as messages name it
  std::size_t line = 0;

  std::string MacText() const { return cli::FormatMac(mac); }
  // "192.0.2.255:9"
  std::string Destination() const;
};

struct HostFile {
  std::string path;      // as messages name it; its base name is the group
  std::string contents;  // whole
};

class Inventory {
 public:
  Inventory() = default;
  explicit Inventory(std::vector<Host> hosts) : hosts_(std::move(hosts)) {}

  // In the files' order, then the lines'.
  const std::vector<Host>& hosts() const { return hosts_; }
  // Exact name; null when no file lists it.
  const Host* Find(std::string_view name) const;
  bool HasGroup(std::string_view group) const;

 private:
  std::vector<Host> hosts_;
};

// "lab.txt" and "/etc/qitong-wol/hosts.d/lab.txt" are group "lab"; a name
// without ".txt" is the group whole.
std::string GroupName(std::string_view path);

// Every line of every file is "MAC NAME [DESTINATION]"; blank lines and
// "#" comments as send -f reads them. A name is listed once across all
// the files, whatever its letters' case: a second line with it is an
// error naming both lines, and the whole inventory is refused, as for any
// other error (a service keeps its last good one). The error is every
// problem, one line each, "FILE:LINE: ...".
cli::Result<Inventory> ReadInventory(const std::vector<HostFile>& files);

// Reads each path through `read` (the program's: a whole file, bounded)
// and then ReadInventory. A file that cannot be read is one more problem.
using ReadFile = std::function<cli::Result<std::string>(const std::string&)>;
cli::Result<Inventory> LoadInventory(const std::vector<std::string>& paths,
                                     const ReadFile& read);

}  // namespace qitong::wold

#endif  // QITONG_WOLD_CORE_INVENTORY_H_
