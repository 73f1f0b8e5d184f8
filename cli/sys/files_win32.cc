// Files by UTF-8 name, through the C library's wide calls.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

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
    // Binary mode lets CR LF and Ctrl+Z through unchanged, as the header promises; a failure to
    // switch is ignored.
    static_cast<void>(::_setmode(::_fileno(stdin), _O_BINARY));
  } else {
    // The UTF-8 name becomes UTF-16 for _wfopen, so non-ASCII paths open.
    file = ::_wfopen(Utf8ToWide(path).c_str(), L"rb");
  }
  if (file == nullptr) {
    return Fail(Format(Tr("cannot read {0}: {1}"), path, std::strerror(errno)));
  }
  std::string contents;
  char buffer[65536];
  std::size_t got = 0;
  // Reads until fread returns 0, at end or on error, or until max_bytes + 1 bytes are held, the
  // bound the header describes.
  while (
      contents.size() <= max_bytes &&
      (got = std::fread(
           buffer, 1, std::min(sizeof(buffer), max_bytes + 1 - contents.size()),
           file)) > 0) {
    AppendRead(contents, buffer, got, max_bytes);
  }
  // ferror tells a read error from the end of the file; the message carries no reason, since only
  // this flag is checked.
  const bool failed = std::ferror(file) != 0;
  if (!standard_input) std::fclose(file);
  if (failed) {
    return Fail(
        Format(Tr("cannot read {0}"),
               standard_input ? std::string(Tr("standard input")) : path));
  }
  return contents;
}

bool PathExists(const std::string& path) {
  if (::GetFileAttributesW(Utf8ToWide(path).c_str()) !=
      INVALID_FILE_ATTRIBUTES) {
    return true;
  }
  const DWORD error = ::GetLastError();
  return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

// Windows reads names from no host folder: without an ethers database,
// only a MAC address names a machine there.
std::vector<std::string> HostFolders() { return {}; }

std::vector<std::string> ListHostFiles(const std::string& folder) {
  static_cast<void>(folder);
  return {};
}

Result<void> SaveWholeFile(const std::string& path, std::string_view contents) {
  // The new contents go to path + ".new", overwriting any file already there under that name.
  const std::string fresh = path + ".new";
  std::FILE* file = ::_wfopen(Utf8ToWide(fresh).c_str(), L"wb");
  if (file == nullptr) {
    return Fail(
        Format(Tr("cannot write {0}: {1}"), fresh, std::strerror(errno)));
  }
  // fflush hands the C library's buffer to the system and _commit flushes it to disk before the
  // replace.
  const bool written = std::fwrite(contents.data(), 1, contents.size(), file) ==
                           contents.size() &&
                       std::fflush(file) == 0 &&
                       ::_commit(::_fileno(file)) == 0;
  const bool closed = std::fclose(file) == 0;
  // MOVEFILE_REPLACE_EXISTING lets the move overwrite the target, and WRITE_THROUGH returns only
  // once the move is flushed; a failure at any step removes the ".new" file.
  if (!written || !closed ||
      !::MoveFileExW(Utf8ToWide(fresh).c_str(), Utf8ToWide(path).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    static_cast<void>(::_wremove(Utf8ToWide(fresh).c_str()));
    return Fail(Format(Tr("cannot write {0}"), path));
  }
  return {};
}

}  // namespace qitong::cli::sys
