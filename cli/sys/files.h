// Files as qitong-wol reads them: whole, bounded. One implementation per
// platform: files_posix.cc, files_win32.cc (UTF-8 names there too).
#ifndef QITONG_CLI_SYS_FILES_H_
#define QITONG_CLI_SYS_FILES_H_

#include <cstddef>
#include <string>

#include "cli/util/result.h"

namespace qitong::cli::sys {

// A whole file, or standard input for "-"; binary, no conversion. Reads
// at most max_bytes + 1 (see Lookups::ReadWholeFile), so that a device or
// a pipe that never ends is not read forever.
Result<std::string> ReadWholeFile(const std::string& path,
                                  std::size_t max_bytes);

}  // namespace qitong::cli::sys

#endif  // QITONG_CLI_SYS_FILES_H_
