// Files by UTF-8 name, through the C library's wide calls.
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/sys/files.h"
#include "cli/util/translate.h"
#include "wake/utf16.h"

namespace qitong::cli::sys {

Result<std::string> ReadWholeFile(const std::string& path,
                                  std::size_t max_bytes) {
  const bool standard_input = path == "-";
  std::FILE* file = nullptr;
  if (standard_input) {
    file = stdin;
    static_cast<void>(::_setmode(::_fileno(stdin), _O_BINARY));
  } else {
    file = ::_wfopen(Utf8ToWide(path).c_str(), L"rb");
  }
  if (file == nullptr) {
    return Fail(Format(Tr("cannot read {0}: {1}"), path, std::strerror(errno)));
  }
  std::string contents;
  char buffer[65536];
  std::size_t got = 0;
  while (
      contents.size() <= max_bytes &&
      (got = std::fread(
           buffer, 1, std::min(sizeof(buffer), max_bytes + 1 - contents.size()),
           file)) > 0) {
    AppendRead(contents, buffer, got, max_bytes);
  }
  const bool failed = std::ferror(file) != 0;
  if (!standard_input) std::fclose(file);
  if (failed) {
    return Fail(
        Format(Tr("cannot read {0}"),
               standard_input ? std::string(Tr("standard input")) : path));
  }
  return contents;
}

}  // namespace qitong::cli::sys
