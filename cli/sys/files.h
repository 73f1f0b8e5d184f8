// Files as qitong-wol reads them: whole, bounded. One implementation per
// platform: files_posix.cc, files_win32.cc (UTF-8 names there too).
#ifndef QITONG_CLI_SYS_FILES_H_
#define QITONG_CLI_SYS_FILES_H_

#include <algorithm>
#include <cstddef>
#include <string>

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

}  // namespace qitong::cli::sys

#endif  // QITONG_CLI_SYS_FILES_H_
