#include "cli/core/host_merge.h"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "cli/core/ipv4.h"
#include "cli/core/targets.h"
#include "cli/util/translate.h"

namespace qitong::cli {
namespace {

Result<TargetList> ReadWhole(std::string_view contents,
                             std::string_view file_name) {
  // An address alone is a line status probes: kept like any other.
  TargetList list =
      ReadTargetFile(contents, file_name, FileHosts::kAddressHosts);
  if (list.errors.empty()) return list;
  std::string why;
  for (const std::string& error : list.errors) {
    why += (why.empty() ? "" : "\n") + error;
  }
  return Fail(std::move(why));
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Where the line's comment begins (with the blanks before it), or its end.
std::size_t CommentStart(std::string_view line) {
  std::size_t end = line.size();
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '#' && (i == 0 || IsBlank(line[i - 1]))) {
      end = i;
      break;
    }
  }
  while (end > 0 && IsBlank(line[end - 1])) --end;
  return end;
}

std::string FirstWord(std::string_view line) {
  std::size_t start = 0;
  while (start < line.size() && IsBlank(line[start])) ++start;
  std::size_t end = start;
  while (end < line.size() && !IsBlank(line[end])) ++end;
  return std::string(line.substr(start, end - start));
}

std::string DestinationText(const HostPort& destination) {
  return destination.host +
         (destination.port ? ":" + std::to_string(*destination.port) : "");
}

// The name a heard line keeps: the user's, or scan's for a line without
// one or with an address in its place.
std::string KeptName(const Target& target, const HeardHost& heard) {
  return target.name.empty() || ParseIpv4(target.name) ? heard.name
                                                       : target.name;
}

// Scan's destination, with the line's own port.
std::string KeptDestination(const Target& target, const HeardHost& heard) {
  std::string destination = heard.destination;
  if (target.destination && target.destination->port) {
    destination += ":" + std::to_string(*target.destination->port);
  }
  return destination;
}

// The line as it reads after `heard`: its MAC as the user wrote it, the
// kept name and destination, its comment; the line itself when it says
// that already.
std::string UpdatedLine(std::string_view line, const Target& target,
                        const HeardHost& heard) {
  const std::string name = KeptName(target, heard);
  const std::string destination = KeptDestination(target, heard);
  if (name == target.name && target.destination &&
      DestinationText(*target.destination) == destination) {
    return std::string(line);
  }
  const std::size_t comment = CommentStart(line);
  std::string rest(line.substr(comment));
  if (line.ends_with('\r') && !rest.ends_with('\r')) rest += '\r';
  return FirstWord(line) + " " + name + " " + destination + rest;
}

}  // namespace

Result<std::vector<std::string>> HostFileNames(std::string_view contents,
                                               std::string_view file_name) {
  Result<TargetList> list = ReadWhole(contents, file_name);
  if (!list) return Fail(list.error());
  std::vector<std::string> names;
  std::set<std::string, std::less<>> seen;
  for (const Target& target : list->targets) {
    if (target.mac && !target.name.empty() && seen.insert(target.name).second) {
      names.push_back(target.name);
    }
  }
  return names;
}

Result<MergedHostFile> MergeHostFile(
    std::string_view contents, std::string_view file_name,
    const std::vector<HeardHost>& heard,
    const std::map<std::string, std::uint32_t, std::less<>>& resolved,
    std::string_view header) {
  Result<TargetList> list = ReadWhole(contents, file_name);
  if (!list) return Fail(list.error());

  // The first address a MAC was heard at is the one kept.
  std::map<MacAddress, const HeardHost*> by_mac;
  for (const HeardHost& host : heard) by_mac.emplace(host.mac, &host);
  std::map<std::size_t, const Target*> by_line;
  for (const Target& target : list->targets) {
    if (target.mac) by_line.emplace(target.position, &target);
  }

  MergedHostFile merged;
  std::set<MacAddress> known;
  for (const Target& target : list->targets) {
    if (target.mac) known.insert(*target.mac);
  }

  // The user's lines, each as it was unless its MAC was heard.
  std::size_t line_number = 0;
  std::size_t pos = 0;
  bool ends_in_newline = true;
  while (pos < contents.size()) {
    std::size_t end = contents.find('\n', pos);
    ends_in_newline = end != std::string_view::npos;
    if (!ends_in_newline) end = contents.size();
    const std::string_view line = contents.substr(pos, end - pos);
    pos = end + 1;
    ++line_number;
    std::string text(line);
    const auto target = by_line.find(line_number);
    if (target != by_line.end()) {
      const auto host = by_mac.find(*target->second->mac);
      if (host != by_mac.end()) {
        std::string updated = UpdatedLine(line, *target->second, *host->second);
        if (updated != text) {
          text = std::move(updated);
          ++merged.updated;
        }
      }
    }
    merged.contents += text;
    if (ends_in_newline) merged.contents += '\n';
  }
  if (!contents.empty() && !ends_in_newline) merged.contents += '\n';

  // The MACs heard for the first time, in the order heard, as scan writes
  // them: names padded so that the destinations align.
  std::vector<const HeardHost*> added;
  std::set<MacAddress> adding;
  for (const HeardHost& host : heard) {
    if (!known.contains(host.mac) && adding.insert(host.mac).second) {
      added.push_back(&host);
    }
  }
  if (!added.empty()) {
    std::size_t width = 0;
    for (const HeardHost* host : added) {
      width = std::max(width, host->name.size());
    }
    merged.contents += header;
    for (const HeardHost* host : added) {
      std::string column = host->name;
      column.resize(width, ' ');
      merged.contents +=
          FormatMac(host->mac) + " " + column + " " + host->destination + "\n";
    }
    merged.added = added.size();
  }

  // A line whose name now leads to another machine.
  for (const Target& target : list->targets) {
    if (!target.mac || target.name.empty()) continue;
    std::optional<std::uint32_t> address = ParseIpv4(target.name);
    if (!address) {
      const auto found = resolved.find(target.name);
      if (found != resolved.end()) address = found->second;
    }
    if (!address) continue;
    for (const HeardHost& host : heard) {
      if (host.address != *address || host.mac == *target.mac) continue;
      merged.moved.push_back(
          Origin(*list, target) + ": " +
          Format(Tr("{0} ({1}) resolves to {2}, where {3} answers now"),
                 Escaped(target.name), FormatMac(*target.mac),
                 FormatIpv4(host.address), FormatMac(host.mac)));
    }
  }
  return merged;
}

}  // namespace qitong::cli
