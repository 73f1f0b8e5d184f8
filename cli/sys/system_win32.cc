// The operating system as qitong-wol needs it, on Windows Sockets 2: names
// looked up, time, files by UTF-8 name.
// winsock2.h first: windows.h, which the others bring, must follow it.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
// clang-format on
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/sys/socket.h"
#include "cli/sys/system.h"
#include "cli/sys/win32_support.h"
#include "cli/util/translate.h"
#include "wake/utf16.h"

namespace qitong::cli::sys {

Result<std::uint32_t> LookUpIpv4(std::string_view host) {
  if (!SocketsStarted()) return Fail(Tr("cannot start Windows Sockets 2.2"));
  ADDRINFOW hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  ADDRINFOW* found = nullptr;
  const std::wstring name = Utf8ToWide(host);
  const int status = ::GetAddrInfoW(name.c_str(), nullptr, &hints, &found);
  if (status != 0 || found == nullptr) {
    return Fail(Format(Tr("cannot find the IPv4 address of {0}: {1}"),
                       Quoted(host), ErrorText(status)));
  }
  const std::uint32_t address = ntohl(
      reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
  ::FreeAddrInfoW(found);
  return address;
}

// Windows has no ethers database; the target readers refuse names before
// they get here.
std::optional<MacAddress> LookUpEthers(std::string_view) {
  return std::nullopt;
}

std::int64_t NowMs() { return static_cast<std::int64_t>(::GetTickCount64()); }

std::int64_t NowUs() {
  LARGE_INTEGER count{};
  LARGE_INTEGER frequency{};
  ::QueryPerformanceCounter(&count);
  ::QueryPerformanceFrequency(&frequency);
  const std::int64_t ticks = count.QuadPart;
  const std::int64_t hz = frequency.QuadPart;
  return ticks / hz * 1000000 + ticks % hz * 1000000 / hz;
}

void SleepMs(std::int64_t ms) {
  if (ms > 0) ::Sleep(static_cast<DWORD>(ms));
}

// A console that takes the escape sequences the progress line uses.
bool StderrIsTerminal() {
  const HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode)) {
    return false;
  }
  return ::SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) !=
         0;
}

// A console: the table; else one line a host.
bool StdoutIsTerminal() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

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
    // Grown by doubling, but never past what may be read (and then at
    // once, not by one more copy for the last byte).
    const std::size_t needed = contents.size() + got;
    if (needed > contents.capacity()) {
      const std::size_t grown = std::max(needed, 2 * contents.capacity());
      contents.reserve(grown >= max_bytes ? max_bytes + 1 : grown);
    }
    contents.append(buffer, got);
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
