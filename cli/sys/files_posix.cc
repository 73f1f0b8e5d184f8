#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cli/sys/files.h"
#include "cli/util/translate.h"

namespace qitong::cli::sys {

Result<std::string> ReadWholeFile(const std::string& path,
                                  std::size_t max_bytes) {
  const bool standard_input = path == "-";
  const int fd = standard_input ? STDIN_FILENO
                                : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return Fail(Format(Tr("cannot read {0}: {1}"), path, std::strerror(errno)));
  }
  std::string contents;
  struct stat about {};
  if (::fstat(fd, &about) == 0 && S_ISREG(about.st_mode) && about.st_size > 0) {
    contents.reserve(
        std::min(static_cast<std::size_t>(about.st_size), max_bytes + 1));
  }
  char buffer[65536];
  ssize_t got = 0;
  while (contents.size() <= max_bytes) {
    const std::size_t want =
        std::min(sizeof(buffer), max_bytes + 1 - contents.size());
    got = ::read(fd, buffer, want);
    if (got == 0) break;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    AppendRead(contents, buffer, static_cast<std::size_t>(got), max_bytes);
  }
  const int error = errno;
  if (!standard_input) ::close(fd);
  if (got < 0) {
    return Fail(
        Format(Tr("cannot read {0}: {1}"),
               standard_input ? std::string(Tr("standard input")) : path,
               std::strerror(error)));
  }
  return contents;
}

}  // namespace qitong::cli::sys
