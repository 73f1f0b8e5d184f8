/*
 * HostFiles reads every host file once, on the first Find, Where or Errors call. It keeps the MAC
 * lines in a map by name and keeps the read errors, with the line errors capped. FindGroupFile
 * turns a --group name into the path of GROUP.txt in the first folder whose list has it. It looks
 * at file names only and never reads the files.
 */
#include "cli/core/host_files.h"

#include <utility>

#include "cli/core/platform.h"
#include "cli/core/targets.h"
#include "cli/util/translate.h"

namespace qitong::cli {
namespace {

// Comma-separated; an empty vector gives "".
std::string Joined(const std::vector<std::string>& places) {
  std::string text;
  for (const std::string& place : places) {
    text += (text.empty() ? "" : ", ") + place;
  }
  return text;
}

// A group names a file of a folder: nothing that could reach outside it.
bool IsGroupName(std::string_view group) {
  // For example, "../lab" fails on its leading dot, "a/b" and "a\b" fail on the separator, and
  // "lab" passes.
  return !group.empty() && !group.starts_with('.') &&
         group.find_first_of("/\\") == std::string_view::npos &&
         group.find('\0') == std::string_view::npos;
}

}  // namespace

void HostFiles::Load() {
  if (loaded_) return;
  // Set before reading, so a later call never reads again, even when every file failed.
  loaded_ = true;
  folders_ = lookups_.HostFolders();
  for (const std::string& folder : folders_) {
    for (const std::string& path : lookups_.ListHostFiles(folder)) {
      Result<std::string> contents = TargetFileText(
          lookups_.ReadWholeFile(path, kMaxTargetFileBytes), path);
      if (!contents) {
        // A file that cannot be read is always recorded; only the line errors below count against
        // kMaxFileErrorsShown.
        errors_.push_back(contents.error());
        continue;
      }
      // Lines of an address alone are status's: no error, and no MAC.
      TargetList list =
          ReadTargetFile(*contents, path, FileHosts::kAddressHosts);
      for (std::string& error : list.errors) {
        // Once errors_ holds kMaxFileErrorsShown entries, further line errors are dropped.
        if (errors_.size() < kMaxFileErrorsShown) {
          errors_.push_back(std::move(error));
        }
      }
      for (Target& target : list.targets) {
        // A line without a MAC (an address alone) or without a name cannot be found by name.
        if (!target.mac || target.name.empty()) continue;
        // The first line for a name is the one that counts.
        lines_.emplace(std::move(target.name),
                       HostLine{*target.mac, std::move(target.destination),
                                Origin(list, target)});
      }
    }
  }
}

const HostLine* HostFiles::Find(std::string_view name) {
  Load();
  const auto found = lines_.find(name);
  // The pointer stays valid: lines_ changes only inside the single Load, and std::map nodes never
  // move.
  return found == lines_.end() ? nullptr : &found->second;
}

std::string HostFiles::Where() {
  Load();
  std::vector<std::string> places;
  // The ethers database is named first, and only where platform::kEthers.
  if (platform::kEthers) places.emplace_back("/etc/ethers");
  for (const std::string& folder : folders_)
    places.push_back(folder + "/*.txt");
  return Joined(places);
}

const std::vector<std::string>& HostFiles::Errors() {
  Load();
  return errors_;
}

Result<std::string> FindGroupFile(std::string_view group, Lookups& lookups) {
  if (!IsGroupName(group)) {
    return Fail(Format(Tr("--group {0}: a group is the name of a host file, "
                          "without a folder or a leading dot"),
                       Quoted(group)));
  }
  const std::string file = std::string(group) + ".txt";
  std::vector<std::string> looked;
  for (const std::string& folder : lookups.HostFolders()) {
    for (const std::string& path : lookups.ListHostFiles(folder)) {
      // The "/" before the name keeps group "lab" from matching "mylab.txt".
      if (path.ends_with("/" + file)) {
        return path;
      }
    }
    // A folder without the file is recorded as FOLDER/GROUP.txt for the message.
    looked.push_back(folder);
    looked.back().append("/").append(file);
  }
  // Every folder either returns or is recorded, so an empty list means HostFolders gave none.
  if (looked.empty()) {
    return Fail(Format(Tr("--group {0}: this system has no folder of host "
                          "files"),
                       Quoted(group)));
  }
  return Fail(Format(Tr("--group {0}: no such group (looked for {1})"),
                     Quoted(group), Joined(looked)));
}

}  // namespace qitong::cli
