/*
 * Turns host files into an Inventory. LoadInventory reads each path through the caller's reader
 * and hands the texts to ReadInventory. ReadInventory parses each file with the send -f target
 * reader, takes the file's base name as the group, and checks each line for a MAC, a name, and a
 * name not seen before. Problems from all files and lines are gathered rather than stopped at, and
 * any one of them refuses the whole result. Find and HasGroup then search the hosts in
 * file-then-line order.
 */
#include "wold/core/inventory.h"

#include <algorithm>
#include <map>

#include "cli/core/targets.h"
#include "cli/util/problems.h"
#include "cli/util/translate.h"

namespace qitong::wold {
namespace {

// Lowers ASCII letters only, so "PC" and "pc" collide in ReadInventory, while other bytes, such as
// those of a non-ASCII name, are compared as they are.
std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

}  // namespace

std::string Host::Destination() const {
  return destination_host + ":" + std::to_string(destination_port);
}

// A linear, case-sensitive search: "PC" does not find a host listed as "pc", even though
// ReadInventory refuses the two together.
const Host* Inventory::Find(std::string_view name) const {
  for (const Host& host : hosts_) {
    if (host.name == name) return &host;
  }
  return nullptr;
}

bool Inventory::HasGroup(std::string_view group) const {
  return std::any_of(hosts_.begin(), hosts_.end(),
                     [&](const Host& host) { return host.group == group; });
}

// "hosts.d/lab.txt" loses "hosts.d/" and then ".txt", giving "lab"; a file named just ".txt" keeps
// its name, because the suffix is cut only when something stays before it.
std::string GroupName(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  if (path.size() > 4 && path.ends_with(".txt")) path.remove_suffix(4);
  return std::string(path);
}

cli::Result<Inventory> ReadInventory(const std::vector<HostFile>& files) {
  cli::Problems problems;
  std::vector<Host> hosts;
  // Folded name -> where it was first listed.
  std::map<std::string, std::string, std::less<>> seen;
  // Each file adds its parse errors and then its targets; a bad line is reported and skipped, so
  // the lines after it are still checked.
  for (const HostFile& file : files) {
    const cli::TargetList list = cli::ReadTargetFile(file.contents, file.path);
    problems.Add(list.errors);
    const std::string group = GroupName(file.path);
    for (const cli::Target& target : list.targets) {
      const std::string where = cli::Origin(list, target);
      if (!target.mac) {
        problems.Add(where + ": " +
                     cli::Format(cli::Tr("{0} has no MAC address (a line is "
                                         "MAC NAME [ADDRESS[:PORT]])"),
                                 cli::Quoted(target.host)));
        continue;
      }
      if (target.name.empty()) {
        problems.Add(where + ": " +
                     cli::Tr("the line has no name (a line is MAC NAME "
                             "[ADDRESS[:PORT]])"));
        continue;
      }
      // On a duplicate, emplace keeps the first entry, so the message can point back to where the
      // folded name was first listed.
      const auto [first, added] = seen.emplace(Folded(target.name), where);
      if (!added) {
        problems.Add(where + ": " +
                     cli::Format(cli::Tr("{0} is listed already, at {1}"),
                                 cli::Quoted(target.name), first->second));
        continue;
      }
      Host host;
      host.name = target.name;
      host.mac = *target.mac;
      host.group = group;
      host.file = file.path;
      host.line = target.position;
      if (target.destination) {
        host.destination_host = target.destination->host;
        host.destination_port =
            target.destination->port.value_or(kDefaultDestinationPort);
      } else {
        host.destination_host = std::string(kDefaultDestinationHost);
      }
      hosts.push_back(std::move(host));
    }
  }
  // One problem anywhere refuses every host, not just the bad lines.
  if (!problems.empty()) return problems.AsFailure();
  return Inventory(std::move(hosts));
}

cli::Result<Inventory> LoadInventory(const std::vector<std::string>& paths,
                                     const ReadFile& read) {
  cli::Problems problems;
  std::vector<HostFile> files;
  for (const std::string& path : paths) {
    cli::Result<std::string> contents = read(path);
    // An unreadable file is noted and the others are still read and parsed, so one run reports
    // read failures and line errors together.
    if (!contents) {
      problems.Add(path + ": " + contents.error());
      continue;
    }
    files.push_back({path, std::move(*contents)});
  }
  cli::Result<Inventory> inventory = ReadInventory(files);
  if (!inventory) problems.Add(inventory.error());
  if (!problems.empty()) return problems.AsFailure();
  return inventory;
}

}  // namespace qitong::wold
