// Files as qitong-wol reads them: whole, bounded. One implementation per
// platform: files_posix.cc, files_win32.cc (UTF-8 names there too).
#ifndef QITONG_CLI_SYS_FILES_H_
#define QITONG_CLI_SYS_FILES_H_

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "cli/util/result.h"

namespace qitong::cli::sys {

// A whole file, or standard input for "-"; binary, no conversion. Reads
// at most max_bytes + 1 (see Lookups::ReadWholeFile), so that a device or
// a pipe that never ends is not read forever.
Result<std::string> ReadWholeFile(const std::string& path,
                                  std::size_t max_bytes);

// For both platforms' read loops: `got` bytes read appended to `contents`,
// which grows by doubling but never past what may be read, max_bytes + 1
// (and then at once, not by one more copy for the last byte).
inline void AppendRead(std::string& contents, const char* bytes,
                       std::size_t got, std::size_t max_bytes) {
  const std::size_t needed = contents.size() + got;
  if (needed > contents.capacity()) {
    const std::size_t grown = std::max(needed, 2 * contents.capacity());
    contents.reserve(grown >= max_bytes ? max_bytes + 1 : grown);
  }
  contents.append(bytes, got);
}

// Whether anything is at `path`: false only when nothing is.
bool PathExists(const std::string& path);

// The host files' folders: $XDG_CONFIG_HOME/qitong-wol/hosts.d (or
// ~/.config/...), then the system's, /etc/qitong-wol/hosts.d, which
// QITONG_WOL_SYSTEM_HOSTS replaces (for tests, and installs elsewhere).
// None on Windows.
std::vector<std::string> HostFolders();

// The "*.txt" files of `folder` (not those starting with "."), in byte
// order of their names.
std::vector<std::string> ListHostFiles(const std::string& folder);

// `contents` as the whole of `path`, replaced in one step: written to a
// new file beside it, flushed, then renamed over it, so that a reader
// sees the old file or the new one, never a part. An existing file's
// permissions are kept.
Result<void> SaveWholeFile(const std::string& path, std::string_view contents);

}  // namespace qitong::cli::sys

#endif  // QITONG_CLI_SYS_FILES_H_
