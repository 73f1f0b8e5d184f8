/*
 * Carries out files.h with POSIX calls: bounded whole-file reads from a descriptor, existence
 * checks through stat, the host folders from environment variables, folder listings kept to ".txt"
 * names, and saves that replace a file in one step. SaveWholeFile writes to a mkostemp file held
 * by a NewFile guard, which closes it and unlinks it on any early return. Only after the rename
 * succeeds is Keep() called, so the new file stays under its final name.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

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
  // A regular file's size lets the buffer be reserved once, capped at max_bytes + 1 so that a huge
  // file reserves no more than may be read; a pipe, a terminal or an empty file grows through
  // AppendRead instead.
  if (::fstat(fd, &about) == 0 && S_ISREG(about.st_mode) && about.st_size > 0) {
    contents.reserve(
        std::min(static_cast<std::size_t>(about.st_size), max_bytes + 1));
  }
  char buffer[65536];
  ssize_t got = 0;
  // Reading stops once max_bytes + 1 bytes are held, and the extra byte shows the caller the file
  // is over the limit; with max_bytes 10, want is min(65536, 11), so at most 11 bytes are ever
  // read.
  while (contents.size() <= max_bytes) {
    const std::size_t want =
        std::min(sizeof(buffer), max_bytes + 1 - contents.size());
    got = ::read(fd, buffer, want);
    if (got == 0) break;
    // A read cut short by a signal is retried; NoteInterrupts installs its handler without
    // SA_RESTART, so EINTR can reach this loop.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    AppendRead(contents, buffer, static_cast<std::size_t>(got), max_bytes);
  }
  // errno is kept before close, which may change it, so the message gives the read's own error.
  const int error = errno;
  // Standard input is not this function's to close.
  if (!standard_input) ::close(fd);
  if (got < 0) {
    return Fail(
        Format(Tr("cannot read {0}: {1}"),
               standard_input ? std::string(Tr("standard input")) : path,
               std::strerror(error)));
  }
  return contents;
}

namespace {

constexpr const char* kSystemHostFolder = "/etc/qitong-wol/hosts.d";

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// The deleter lets the unique_ptr in ListHostFiles close the folder on every return.
struct CloseDir {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// Closes on every path out; the file is removed unless Keep() was called.
class NewFile {
 public:
  NewFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!kept_) ::unlink(path_.c_str());
  }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  // Sets fd_ to -1 before closing, so the destructor does not close again, and reports whether
  // close succeeded.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }
  void Keep() { kept_ = true; }

 private:
  int fd_;
  std::string path_;
  bool kept_ = false;
};

}  // namespace

bool PathExists(const std::string& path) {
  struct stat about {};
  // Any stat error but ENOENT, such as EACCES, counts as something being there, so only a definite
  // absence gives false.
  return ::stat(path.c_str(), &about) == 0 || errno != ENOENT;
}

std::vector<std::string> HostFolders() {
  std::vector<std::string> folders;
  // As the XDG base directories say: a relative XDG_CONFIG_HOME is ignored.
  std::string config = Environment("XDG_CONFIG_HOME");
  // An unset or relative XDG_CONFIG_HOME falls back to $HOME/.config; with no absolute HOME
  // either, the user folder is left out and only the system one is returned.
  if (!config.starts_with('/')) {
    const std::string home = Environment("HOME");
    config = home.starts_with('/') ? home + "/.config" : std::string();
  }
  if (!config.empty()) folders.push_back(config + "/qitong-wol/hosts.d");
  const std::string system = Environment("QITONG_WOL_SYSTEM_HOSTS");
  folders.push_back(system.empty() ? kSystemHostFolder : system);
  return folders;
}

std::vector<std::string> ListHostFiles(const std::string& folder) {
  std::vector<std::string> names;
  const std::unique_ptr<DIR, CloseDir> dir(::opendir(folder.c_str()));
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    // Skips hidden names, names not ending in ".txt", and the bare name ".txt" (size 4); "a.txt"
    // is kept.
    if (name.starts_with('.') || !name.ends_with(".txt") || name.size() == 4) {
      continue;
    }
    names.emplace_back(name);
  }
  // Sorting before the folder is prefixed orders by file name alone, in std::string's byte
  // comparison.
  std::sort(names.begin(), names.end());
  for (std::string& name : names) name.insert(0, folder + "/");
  return names;
}

Result<void> SaveWholeFile(const std::string& path, std::string_view contents) {
  const auto failed = [&](const std::string& what) {
    return Fail(
        Format(Tr("cannot write {0}: {1}"), what, std::strerror(errno)));
  };
  // mkostemp replaces the six X's with a unique suffix, so the new file sits in the target's
  // folder and the rename stays within one file system.
  std::string pattern = path + ".XXXXXX";
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return failed(path);
  NewFile file(fd, pattern);
  // mkostemp's 0600, made what the old file had, or what a new one gets.
  struct stat old {};
  mode_t mode = 0;
  // An existing target's permission bits, setuid and sticky included, are copied; otherwise umask
  // is read by setting it and restoring it at once, so a mask of 022 gives 0666 & ~022 = 0644.
  if (::stat(path.c_str(), &old) == 0) {
    mode = old.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(file.fd(), mode) != 0) return failed(file.path());
  std::size_t written = 0;
  // write may take fewer bytes than asked, so the loop goes on from `written` until every byte is
  // out.
  while (written < contents.size()) {
    const ssize_t put = ::write(file.fd(), contents.data() + written,
                                contents.size() - written);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return failed(file.path());
    written += static_cast<std::size_t>(put);
  }
  // fsync comes before the rename, so the contents are on disk before the name points to them;
  // Close also reports errors that only show up when the file is closed.
  if (::fsync(file.fd()) != 0 || !file.Close()) return failed(file.path());
  if (::rename(file.path().c_str(), path.c_str()) != 0) return failed(path);
  // Kept only after the rename; on every earlier failure the NewFile destructor unlinks the
  // temporary file.
  file.Keep();
  return {};
}

}  // namespace qitong::cli::sys
