// The socket calls of socket.h on Windows Sockets 2.
// select() takes status's --parallel connections at most; the default set
// holds 64.
#define FD_SETSIZE 512
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
// clang-format on

#include <algorithm>

#include "cli/sys/socket.h"
#include "cli/sys/win32_support.h"
#include "cli/util/translate.h"

namespace qitong::cli::sys {

SocketHandle OpenSocket(int family, int type) {
  if (!SocketsStarted()) return SocketHandle();
  const int protocol = type == SOCK_STREAM ? IPPROTO_TCP : IPPROTO_UDP;
  return SocketHandle(::WSASocketW(family, type, protocol, nullptr, 0,
                                   WSA_FLAG_NO_HANDLE_INHERIT));
}

std::string LastSocketError() {
  if (!SocketsStarted()) return Tr("cannot start Windows Sockets 2.2");
  return ErrorText(::WSAGetLastError());
}

bool SetIntOption(const SocketHandle& socket, int level, int name, int value) {
  return ::setsockopt(socket.get(), level, name,
                      reinterpret_cast<const char*>(&value),
                      sizeof(value)) == 0;
}

// Through an adapter, its own address is the source, and IP_UNICAST_IF
// keeps the limited broadcast on that adapter too (it takes the index in
// network order). IPv6 names its interface by IPV6_MULTICAST_IF alone.
Result<void> TieToInterface(const SocketHandle& socket, int family,
                            const Interface& chosen, SocketAddress& local) {
  if (family != AF_INET) return {};
  if (chosen.address) {
    reinterpret_cast<sockaddr_in*>(&local.storage)->sin_addr.s_addr =
        htonl(*chosen.address);
  }
  if (!SetIntOption(socket, IPPROTO_IP, IP_UNICAST_IF,
                    static_cast<int>(htonl(chosen.index)))) {
    return Fail(Format(Tr("cannot send through {0} (IP_UNICAST_IF): {1}"),
                       chosen.name, LastSocketError()));
  }
  return {};
}

bool Bind(const SocketHandle& socket, const SocketAddress& local) {
  return ::bind(socket.get(), local.get(), static_cast<int>(local.length)) == 0;
}

Result<bool> BindAlone(const SocketHandle& socket, const SocketAddress& local) {
  SetIntOption(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, 1);
  if (Bind(socket, local)) return true;
  const int error = ::WSAGetLastError();
  // WSAEACCES: held exclusively by another.
  if (error == WSAEADDRINUSE || error == WSAEACCES) return false;
  return Fail(ErrorText(error));
}

bool Connect(const SocketHandle& socket, const SocketAddress& remote) {
  return ::connect(socket.get(), remote.get(),
                   static_cast<int>(remote.length)) == 0;
}

std::optional<SocketAddress> LocalAddress(const SocketHandle& socket) {
  SocketAddress local;
  int length = sizeof(local.storage);
  if (::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&local.storage),
                    &length) != 0) {
    return std::nullopt;
  }
  local.length = static_cast<std::size_t>(length);
  return local;
}

Result<void> SendWhole(const SocketHandle& socket, const SocketAddress& to,
                       std::string_view bytes) {
  const int sent =
      ::sendto(socket.get(), bytes.data(), static_cast<int>(bytes.size()), 0,
               to.get(), static_cast<int>(to.length));
  if (sent == SOCKET_ERROR) return Fail(LastSocketError());
  if (static_cast<std::size_t>(sent) != bytes.size()) {
    return Fail(
        Format(Tr("only {0} of {1} bytes went out"), sent, bytes.size()));
  }
  return {};
}

Connecting StartConnect(std::uint32_t address, std::uint16_t port) {
  Connecting connecting{OpenSocket(AF_INET, SOCK_STREAM), {}};
  u_long non_blocking = 1;
  if (!connecting.socket ||
      ::ioctlsocket(connecting.socket.get(), static_cast<long>(FIONBIO),
                    &non_blocking) != 0) {
    connecting.outcome = Connection::kNoAnswer;
  } else if (Connect(connecting.socket, Ipv4Address(address, port))) {
    connecting.outcome = Connection::kAccepted;
  } else if (const int error = ::WSAGetLastError(); error != WSAEWOULDBLOCK) {
    connecting.outcome = ConnectionAfter(error, WSAECONNREFUSED);
  }
  return connecting;
}

Connection ConnectOutcome(const SocketHandle& socket) {
  int error = 0;
  int length = sizeof(error);
  if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR,
                   reinterpret_cast<char*>(&error), &length) != 0) {
    return Connection::kNoAnswer;
  }
  return ConnectionAfter(error, WSAECONNREFUSED);
}

// select(), not WSAPoll: WSAPoll does not report a refused connection on
// every Windows version; a failed connect shows in the exception set.
std::vector<std::size_t> WaitConnected(
    const std::vector<net::NativeSocket>& sockets, int timeout_ms) {
  std::vector<std::size_t> done;
  if (sockets.empty()) {
    ::Sleep(static_cast<DWORD>(timeout_ms));
    return done;
  }
  // The sets by hand: the FD_ macros' casts are not this code's.
  fd_set writable;
  fd_set failed;
  writable.fd_count = 0;
  failed.fd_count = 0;
  for (const net::NativeSocket socket : sockets) {
    if (writable.fd_count == FD_SETSIZE) break;
    writable.fd_array[writable.fd_count++] = static_cast<SOCKET>(socket);
    failed.fd_array[failed.fd_count++] = static_cast<SOCKET>(socket);
  }
  timeval timeout{timeout_ms / 1000, timeout_ms % 1000 * 1000};
  if (::select(0, nullptr, &writable, &failed, &timeout) <= 0) return done;
  // select() leaves in each set only the sockets it reports.
  const auto reported = [](const fd_set& set, SOCKET socket) {
    return std::find(set.fd_array, set.fd_array + set.fd_count, socket) !=
           set.fd_array + set.fd_count;
  };
  for (std::size_t i = 0; i < sockets.size(); ++i) {
    const auto socket = static_cast<SOCKET>(sockets[i]);
    if (reported(writable, socket) || reported(failed, socket)) {
      done.push_back(i);
    }
  }
  return done;
}

}  // namespace qitong::cli::sys
