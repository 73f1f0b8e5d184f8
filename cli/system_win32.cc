// The operating system as qitong-wol needs it, on Windows Sockets 2 and the
// IP Helper: adapters by friendly name or index, broadcasts from an
// ephemeral port through a chosen adapter, a TCP probe, time, files by
// UTF-8 name.
// winsock2.h first: windows.h, which the others bring, must follow it.
// clang-format off
#include <winsock2.h>
#include <iphlpapi.h>
#include <ws2tcpip.h>
// clang-format on
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

// objbase.h's COM keyword; the seam's parameters have that name.
#undef interface

#include "cli/system.h"
#include "cli/wake_target.h"
#include "cli/win32_support.h"
#include "net/socket_ops.h"

namespace qitong::cli::sys {

// The first call only measures: with a length of -1 the count includes the terminating NUL, so 1
// means an empty string and 0 a failed conversion, and both give an empty result. The second call
// fills a buffer of exactly that size.
std::string Utf8(const wchar_t* text) {
  const int size =
      ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string result(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), size, nullptr,
                        nullptr);
  result.pop_back();  // the terminating NUL
  return result;
}

// This is the same two-pass conversion in the other direction. An empty input or a failed
// conversion gives an empty wide string, which callers pass on as is.
std::wstring Wide(const std::string& utf8) {
  const int size =
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  if (size <= 1) return {};
  std::wstring result(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, result.data(), size);
  result.pop_back();
  return result;
}

// The system's own wording of a Windows Sockets or Win32 error.
std::string ErrorText(int error) {
  wchar_t* text = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its pointer
  // through the buffer argument, hence the cast of &text, and that buffer must be released with
  // LocalFree.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text),
      0, nullptr);
  std::string result = length > 0 ? Utf8(text) : std::string();
  if (text != nullptr) ::LocalFree(text);
  // This strips the trailing line break, spaces and full stop so the wording can sit inside a
  // longer message after a colon.
  while (!result.empty() && (result.back() == '\n' || result.back() == '\r' ||
                             result.back() == ' ' || result.back() == '.')) {
    result.pop_back();
  }
  // A code the system has no wording for still yields text, e.g. 10060 becomes "error 10060".
  return result.empty() ? "error " + std::to_string(error) : result;
}

// Winsock 2.2 is started once, on the first call, through a function-local static, and later calls
// reuse the stored outcome. WSACleanup runs at program exit only if startup succeeded, and copying
// is deleted so cleanup cannot run twice.
bool SocketsStarted() {
  struct Library {
    Library() {
      WSADATA data{};
      started = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    ~Library() {
      if (started) ::WSACleanup();
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    bool started = false;
  };
  static const Library library;
  return library.started;
}

AdapterList::AdapterList(ULONG family) {
  ULONG size = 16384;
  // On ERROR_BUFFER_OVERFLOW the call writes the size it needs into size, so the next attempt
  // allocates that much. After four overflows or any other error the buffer is emptied, get()
  // returns null, and callers simply see no adapters.
  for (int attempt = 0; attempt < 4; ++attempt) {
    buffer_.assign(size, 0);
    const ULONG status = ::GetAdaptersAddresses(
        family,
        GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST |
            GAA_FLAG_SKIP_DNS_SERVER,
        nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer_.data()),
        &size);
    if (status == ERROR_SUCCESS) return;
    if (status != ERROR_BUFFER_OVERFLOW) break;
  }
  buffer_.clear();
}

const IP_ADAPTER_ADDRESSES* AdapterList::get() const {
  return buffer_.empty()
             ? nullptr
             : reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer_.data());
}

// This matches either the IPv4 or the IPv6 interface index. It returns an empty name when nothing
// matches or the adapter list could not be read.
std::string AdapterList::NameOf(unsigned index) const {
  for (const IP_ADAPTER_ADDRESSES* adapter = get(); adapter != nullptr;
       adapter = adapter->Next) {
    if (adapter->IfIndex == index || adapter->Ipv6IfIndex == index) {
      return Utf8(adapter->FriendlyName);
    }
  }
  return {};
}

namespace {

using net::SocketHandle;

// Call this right after the failing Winsock call, before anything else can overwrite the thread's
// last error.
std::string LastSocketError() { return ErrorText(::WSAGetLastError()); }

// It accepts 1 to 9 decimal digits, so the value stays below 1000000000 and cannot overflow
// unsigned. "7" and "007" both give 7, while "0", "eth0" or an empty name give nothing and are
// then matched as names.
std::optional<unsigned> ParseIndex(std::string_view text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  unsigned index = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    index = index * 10 + static_cast<unsigned>(c - '0');
  }
  return index == 0 ? std::nullopt : std::optional<unsigned>(index);
}

// It returns 0 if the local address cannot be read, and otherwise the port from whichever family
// the socket is bound in.
std::uint16_t BoundPort(SOCKET socket) {
  sockaddr_storage local{};
  int length = sizeof(local);
  if (::getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) !=
      0) {
    return 0;
  }
  if (local.ss_family == AF_INET) {
    return ntohs(reinterpret_cast<const sockaddr_in*>(&local)->sin_port);
  }
  return ntohs(reinterpret_cast<const sockaddr_in6*>(&local)->sin6_port);
}

// Owns one bound datagram socket. Each Send builds the destination from the 32-bit address, the
// port and the stored scope through FillWakeTarget, then sends the whole message as one datagram.
class UdpSender final : public Sender {
 public:
  UdpSender(SocketHandle socket, bool ipv6, unsigned scope)
      : socket_(std::move(socket)),
        ipv6_(ipv6),
        scope_(scope),
        port_(BoundPort(socket_.get())) {}

  std::string Send(std::uint32_t address, std::uint16_t port,
                   std::string_view bytes) override {
    sockaddr_storage target{};
    const auto length =
        static_cast<int>(FillWakeTarget(target, ipv6_, address, port, scope_));
    const int sent =
        ::sendto(socket_.get(), bytes.data(), static_cast<int>(bytes.size()), 0,
                 reinterpret_cast<const sockaddr*>(&target), length);
    // An empty string means every byte was sent; otherwise the text says why not.
    if (sent == SOCKET_ERROR) return LastSocketError();
    if (static_cast<std::size_t>(sent) != bytes.size()) {
      return "only " + std::to_string(sent) + " of " +
             std::to_string(bytes.size()) + " bytes went out";
    }
    return {};
  }

  std::uint16_t local_port() const override { return port_; }

 private:
  SocketHandle socket_;
  bool ipv6_;
  unsigned scope_;
  std::uint16_t port_;
};

Parsed<std::unique_ptr<Sender>> Fail(std::string why) {
  return Parsed<std::unique_ptr<Sender>>::Fail(std::move(why));
}

// Order matters: sockets are started, the socket is opened, options are set, and the socket is
// bound last, so the adapter choice applies before the ephemeral port is fixed. Any failing step
// returns its reason with the socket handle still owned locally.
Parsed<std::unique_ptr<Sender>> OpenUdp(bool ipv6, const Interface* interface) {
  if (!SocketsStarted()) return Fail("cannot start Windows Sockets 2.2");
  const int family = ipv6 ? AF_INET6 : AF_INET;
  SocketHandle socket(::WSASocketW(family, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0,
                                   WSA_FLAG_NO_HANDLE_INHERIT));
  if (!socket) {
    return Fail(std::string("cannot open a UDP") + (ipv6 ? "v6" : "") +
                " socket: " + LastSocketError());
  }
  const BOOL on = TRUE;
  // IPv6 has no broadcast, so only the IPv4 socket needs permission to send to broadcast
  // addresses.
  if (!ipv6 &&
      ::setsockopt(socket.get(), SOL_SOCKET, SO_BROADCAST,
                   reinterpret_cast<const char*>(&on), sizeof(on)) != 0) {
    return Fail("cannot allow broadcasts (SO_BROADCAST): " + LastSocketError());
  }
  // Port 0: the system picks a free ephemeral port, so the window's fixed
  // port stays free and both programs run at once. Through an adapter, its
  // own address is the source, and IP_UNICAST_IF keeps the limited
  // broadcast on that adapter too (it takes the index in network order).
  sockaddr_storage local{};
  int length = 0;
  unsigned scope = 0;
  if (ipv6) {
    reinterpret_cast<sockaddr_in6*>(&local)->sin6_family = AF_INET6;
    length = sizeof(sockaddr_in6);
    if (interface != nullptr) {
      scope = interface->index;
      // IPV6_MULTICAST_IF takes the index in host order, unlike IP_UNICAST_IF below. The same
      // index is kept as the scope so each IPv6 destination carries it too.
      const DWORD index = scope;
      if (::setsockopt(socket.get(), IPPROTO_IPV6, IPV6_MULTICAST_IF,
                       reinterpret_cast<const char*>(&index),
                       sizeof(index)) != 0) {
        return Fail("cannot send IPv6 multicast on " + interface->name + ": " +
                    LastSocketError());
      }
    }
  } else {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&local);
    v4->sin_family = AF_INET;
    length = sizeof(sockaddr_in);
    if (interface != nullptr) {
      // If the adapter has no IPv4 address, the source address stays unset and only IP_UNICAST_IF
      // ties the socket to that adapter.
      if (interface->address) v4->sin_addr.s_addr = htonl(*interface->address);
      const DWORD index = htonl(interface->index);
      if (::setsockopt(socket.get(), IPPROTO_IP, IP_UNICAST_IF,
                       reinterpret_cast<const char*>(&index),
                       sizeof(index)) != 0) {
        return Fail("cannot send through " + interface->name +
                    " (IP_UNICAST_IF): " + LastSocketError());
      }
    }
  }
  // Binding before the first send fixes the port now, so local_port() can report it from the
  // start.
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&local), length) !=
      0) {
    return Fail("cannot bind an ephemeral UDP port: " + LastSocketError());
  }
  return Parsed<std::unique_ptr<Sender>>::Ok(
      std::make_unique<UdpSender>(std::move(socket), ipv6, scope));
}

}  // namespace

// A name made only of digits is taken as an interface index, so an adapter whose friendly name is
// all digits can be chosen only by its index. The first adapter that matches is used.
Parsed<Interface> FindInterface(std::string_view name) {
  if (!SocketsStarted()) {
    return Parsed<Interface>::Fail("cannot start Windows Sockets 2.2");
  }
  const std::optional<unsigned> index = ParseIndex(name);
  AdapterList list;
  for (const IP_ADAPTER_ADDRESSES* adapter = list.get(); adapter != nullptr;
       adapter = adapter->Next) {
    const std::string friendly = Utf8(adapter->FriendlyName);
    if (index ? adapter->IfIndex != *index : friendly != name) continue;
    Interface found;
    found.name = friendly;
    found.index = adapter->IfIndex;
    // Only a six-byte hardware address fills mac; any other length leaves it unset.
    if (adapter->PhysicalAddressLength == 6) {
      MacAddress mac{};
      std::memcpy(mac.data(), adapter->PhysicalAddress, mac.size());
      found.mac = mac;
    }
    // A loopback adapter is returned without an address or broadcast.
    if (adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK) {
      return Parsed<Interface>::Ok(std::move(found));
    }
    // Only the first IPv4 unicast address is used. If there is none, address and broadcast stay
    // unset but the adapter is still returned.
    for (const IP_ADAPTER_UNICAST_ADDRESS* unicast =
             adapter->FirstUnicastAddress;
         unicast != nullptr; unicast = unicast->Next) {
      const sockaddr* address = unicast->Address.lpSockaddr;
      if (address == nullptr || address->sa_family != AF_INET) continue;
      const std::uint32_t own =
          ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
      const unsigned prefix = unicast->OnLinkPrefixLength;
      found.address = own;
      // /31 and /32 have no broadcast address.
      if (prefix < 31) {
        const std::uint32_t mask =
            prefix == 0 ? 0 : ~std::uint32_t{0} << (32 - prefix);
        found.broadcast = own | ~mask;
      }
      break;
    }
    return Parsed<Interface>::Ok(std::move(found));
  }
  return Parsed<Interface>::Fail(
      "no network adapter is called " + Quoted(name) +
      (index ? " or has that index" : "") +
      " (give its name as `netsh interface show interface` shows it, or "
      "its index)");
}

// A literal IPv4 address is returned without touching the network, and a malformed name fails
// before Winsock starts. For a host name, the first address the resolver gives is returned, in
// host byte order.
Parsed<std::uint32_t> ResolveIpv4(std::string_view host) {
  if (const std::optional<std::uint32_t> address = ParseIpv4(host)) {
    return Parsed<std::uint32_t>::Ok(*address);
  }
  if (!IsHostName(host)) {
    return Parsed<std::uint32_t>::Fail(Quoted(host) +
                                       " is not an IPv4 address or host name");
  }
  if (!SocketsStarted()) {
    return Parsed<std::uint32_t>::Fail("cannot start Windows Sockets 2.2");
  }
  ADDRINFOW hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  ADDRINFOW* found = nullptr;
  const std::wstring name = Wide(std::string(host));
  const int status = ::GetAddrInfoW(name.c_str(), nullptr, &hints, &found);
  // For GetAddrInfoW a nonzero status is a Winsock error code, so ErrorText can word it.
  if (status != 0 || found == nullptr) {
    return Parsed<std::uint32_t>::Fail("cannot find the IPv4 address of " +
                                       Quoted(host) + ": " + ErrorText(status));
  }
  const std::uint32_t address = ntohl(
      reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
  ::FreeAddrInfoW(found);
  return Parsed<std::uint32_t>::Ok(address);
}

// Windows has no ethers database; main refuses names before they get here.
std::optional<MacAddress> LookUpEthers(std::string_view) {
  return std::nullopt;
}

Parsed<std::unique_ptr<Sender>> OpenSender(Transport transport,
                                           const Interface* interface) {
  // Raw frames are refused for every interface, and kRaw falls through to that failure.
  switch (transport) {
    case Transport::kUdp4:
      return OpenUdp(false, interface);
    case Transport::kUdp6:
      return OpenUdp(true, interface);
    case Transport::kRaw:
      break;
  }
  return Fail(
      "--raw needs a packet driver, which Windows does not have; send UDP "
      "instead");
}

// Attempts a non-blocking TCP connect and waits at most timeout_ms for it. Every failure,
// including being unable to open or configure the socket, counts as kNotYet rather than as an
// error, so the caller can simply probe again later.
Probe TryConnect(std::uint32_t address, std::uint16_t port, int timeout_ms) {
  if (!SocketsStarted()) return Probe::kNotYet;
  SocketHandle socket(::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr,
                                   0, WSA_FLAG_NO_HANDLE_INHERIT));
  if (!socket) return Probe::kNotYet;
  u_long non_blocking = 1;
  if (::ioctlsocket(socket.get(), static_cast<long>(FIONBIO), &non_blocking) !=
      0) {
    return Probe::kNotYet;
  }
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(port);
  target.sin_addr.s_addr = htonl(address);
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&target),
                sizeof(target)) == 0) {
    return Probe::kAccepted;
  }
  // WSAEWOULDBLOCK means the connect is still in progress; any other error, such as an immediate
  // refusal, is kNotYet.
  if (::WSAGetLastError() != WSAEWOULDBLOCK) return Probe::kNotYet;
  WSAPOLLFD watch{};
  watch.fd = socket.get();
  watch.events = POLLOUT;
  const int ready = ::WSAPoll(&watch, 1, timeout_ms);
  // A poll timeout (0), a poll failure (negative) or an error or hang-up on the socket all count
  // as not yet.
  if (ready <= 0 || (watch.revents & (POLLERR | POLLHUP)) != 0) {
    return Probe::kNotYet;
  }
  // A writable socket alone does not prove success, so SO_ERROR is read for the connect's outcome.
  int error = 0;
  int length = sizeof(error);
  ::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR,
               reinterpret_cast<char*>(&error), &length);
  return error == 0 ? Probe::kAccepted : Probe::kNotYet;
}

// GetTickCount64 counts milliseconds since boot and ignores wall-clock changes, so differences
// between readings measure elapsed time.
std::int64_t NowMs() { return static_cast<std::int64_t>(::GetTickCount64()); }

// A zero or negative wait returns at once.
void SleepMs(std::int64_t ms) {
  if (ms > 0) ::Sleep(static_cast<DWORD>(ms));
}

// A console that takes the escape sequences the progress line uses.
std::optional<std::string> WhyNoFrames() {
  return "--raw needs a packet driver, which Windows does not have";
}

// GetConsoleMode fails when stderr goes to a file or pipe. As a side effect this turns on
// escape-sequence processing, and it returns false if the console refuses that mode.
bool StderrIsTerminal() {
  const HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode)) {
    return false;
  }
  return ::SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) !=
         0;
}

Parsed<std::string> ReadWholeFile(const std::string& path) {
  // "-" means standard input, which is switched to binary mode so CR LF pairs and Ctrl-Z arrive
  // unchanged. Standard input is never closed here.
  const bool standard_input = path == "-";
  std::FILE* file = nullptr;
  if (standard_input) {
    file = stdin;
    static_cast<void>(::_setmode(::_fileno(stdin), _O_BINARY));
  } else {
    // The UTF-8 path is widened so names outside the ANSI code page open correctly.
    file = ::_wfopen(Wide(path).c_str(), L"rb");
  }
  if (file == nullptr) {
    // errno here was set by _wfopen.
    return Parsed<std::string>::Fail("cannot read " + path + ": " +
                                     std::strerror(errno));
  }
  std::string contents;
  char buffer[65536];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
    contents.append(buffer, got);
  }
  // ferror, checked after the loop, tells a read error apart from a normal end of file.
  const bool failed = std::ferror(file) != 0;
  if (!standard_input) std::fclose(file);
  if (failed) {
    return Parsed<std::string>::Fail(
        "cannot read " +
        (standard_input ? std::string("standard input") : path));
  }
  return Parsed<std::string>::Ok(std::move(contents));
}

}  // namespace qitong::cli::sys
