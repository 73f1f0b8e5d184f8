/*
 * Reads, writes and edits the token file on disk. ReadChecked opens the file and refuses anything
 * that is not a regular file, is open to group or others, or exceeds kMaxTokenFileBytes; otherwise
 * it reads the file whole, and LoadTokenFile and the token subcommands build on it. SaveTokenFile
 * writes a private temporary file next to the target and renames it over the old one. Each Run
 * function reads the file, hands the text to the tokens code, and saves only if that step
 * succeeded.
 */
#include "wold/core/token_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "cli/util/translate.h"

namespace qitong::wold {
namespace {

using cli::Format;
using cli::Tr;

// Owns a descriptor and closes it when it leaves scope, so each early return in this file releases
// what it opened.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes it now, for the error close may report.
  int Close() { return ::close(std::exchange(fd_, -1)); }

 private:
  int fd_;
};

std::string Why(const std::string& path, int error) {
  return path + ": " + std::strerror(error);
}

// Read whole; `missing` set instead of failing when there is no file.
cli::Result<std::string> ReadChecked(const std::string& path, bool& missing) {
  missing = false;
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) {
    // Only a missing file counts as absence; any other open error, such as permission denied,
    // fails.
    if (errno == ENOENT) {
      missing = true;
      return std::string();
    }
    return cli::Fail(Why(path, errno));
  }
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return cli::Fail(Why(path, errno));
  if (!S_ISREG(status.st_mode)) {
    return cli::Fail(Format(Tr("{0} is not a file"), path));
  }
  // The message shows the permission bits as three octal digits: a file at 0644 is reported as
  // "644".
  if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    return cli::Fail(Format(
        Tr("{0} may be read or written by others (mode {1}): it holds what "
           "lets a caller in; chmod 600 it"),
        path,
        std::to_string((status.st_mode >> 6) & 7) +
            std::to_string((status.st_mode >> 3) & 7) +
            std::to_string(status.st_mode & 7)));
  }
  // The size is checked before reading and again while reading, because the file can grow between
  // fstat and the reads.
  if (static_cast<std::size_t>(status.st_size) > kMaxTokenFileBytes) {
    return cli::Fail(
        Format(Tr("{0} is larger than a token file can be"), path));
  }
  std::string contents;
  char buffer[8192];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof(buffer));
    // A read interrupted by a signal is retried rather than failed.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return cli::Fail(Why(path, errno));
    if (got == 0) break;
    contents.append(buffer, static_cast<std::size_t>(got));
    if (contents.size() > kMaxTokenFileBytes) {
      return cli::Fail(
          Format(Tr("{0} is larger than a token file can be"), path));
    }
  }
  return contents;
}

// Absence is not reported: a missing file reads as an empty string, which RunTokenAdd passes on as
// the old contents.
cli::Result<std::string> ReadOrEmpty(const std::string& path) {
  bool missing = false;
  return ReadChecked(path, missing);
}

// Gives the folder to sync after a rename: "tokens" gives ".", "/tokens" gives "/", and
// "/etc/qitong-wol/tokens" gives "/etc/qitong-wol".
std::string Folder(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

cli::Result<TokenFile> LoadTokenFile(const std::string& path, Missing missing) {
  bool absent = false;
  cli::Result<std::string> contents = ReadChecked(path, absent);
  if (!contents) return cli::Fail(contents.error());
  if (absent) {
    if (missing == Missing::kEmpty) return TokenFile();
    return cli::Fail(Why(path, ENOENT));
  }
  return ReadTokenFile(*contents, path);
}

cli::Result<void> SaveTokenFile(const std::string& path,
                                std::string_view contents) {
  // mkostemp replaces the six X's with a unique suffix. The temporary file sits in the same
  // folder, so the rename stays within one file system.
  std::string temporary = path + ".XXXXXX";
  // mkstemp makes it 0600 and opens it exclusively.
  Fd fd(::mkostemp(temporary.data(), O_CLOEXEC));
  if (fd.get() < 0) return cli::Fail(Why(temporary, errno));
  // Once the temporary file exists, each failure removes it, so no stray copies are left beside
  // the token file.
  const auto fail = [&](int error) {
    ::unlink(temporary.c_str());
    return cli::Fail(Why(temporary, error));
  };
  if (::fchmod(fd.get(), S_IRUSR | S_IWUSR) != 0) return fail(errno);
  // The file keeps its owner: root editing the file of the service's user
  // must not take it away from the service.
  struct stat old {};
  // Ownership is copied only when the old file exists and its ids differ from this process's
  // effective ones; with no old file, the new one belongs to the caller.
  if (::stat(path.c_str(), &old) == 0 &&
      (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
      ::fchown(fd.get(), old.st_uid, old.st_gid) != 0) {
    return fail(errno);
  }
  std::size_t done = 0;
  while (done < contents.size()) {
    const ssize_t wrote =
        ::write(fd.get(), contents.data() + done, contents.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return fail(errno);
    done += static_cast<std::size_t>(wrote);
  }
  // The data is flushed and the close is checked before the rename, so the name never points at a
  // file whose contents did not reach the disk.
  if (::fsync(fd.get()) != 0) return fail(errno);
  if (fd.Close() != 0) return fail(errno);
  if (::rename(temporary.c_str(), path.c_str()) != 0) return fail(errno);
  // The rename itself, on disk.
  Fd folder(::open(Folder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // A failure to open or sync the folder does not fail the save, because the renamed file is
  // already in place.
  if (folder.get() >= 0) static_cast<void>(::fsync(folder.get()));
  return {};
}

cli::Result<std::string> RunTokenAdd(const std::string& path,
                                     const TokenAddRequest& request) {
  // For add, a missing file is allowed, but an existing one still has to pass every check in
  // ReadChecked.
  cli::Result<std::string> contents = ReadOrEmpty(path);
  if (!contents) return cli::Fail(contents.error());
  cli::Result<TokenAdded> added = AddToken(*contents, path, request);
  if (!added) return cli::Fail(added.error());
  cli::Result<void> saved = SaveTokenFile(path, added->contents);
  if (!saved) return cli::Fail(saved.error());
  return std::move(added->token);
}

cli::Result<std::vector<std::string>> RunTokenList(const std::string& path) {
  cli::Result<TokenFile> file = LoadTokenFile(path, Missing::kEmpty);
  if (!file) return cli::Fail(file.error());
  return ListTokens(*file);
}

cli::Result<void> RunTokenRemove(const std::string& path,
                                 std::string_view name) {
  bool missing = false;
  cli::Result<std::string> contents = ReadChecked(path, missing);
  if (!contents) return cli::Fail(contents.error());
  // Unlike add and list, remove needs the file to exist.
  if (missing) return cli::Fail(Why(path, ENOENT));
  cli::Result<std::string> kept = RemoveToken(*contents, path, name);
  if (!kept) return cli::Fail(kept.error());
  return SaveTokenFile(path, *kept);
}

}  // namespace qitong::wold
