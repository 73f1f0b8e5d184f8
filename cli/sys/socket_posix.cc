/*
 * Implements socket.h's calls over POSIX sockets, reading each failure's cause from errno right
 * after the call that failed. A status check goes in three steps: StartConnect opens a
 * non-blocking TCP socket and begins the connect, WaitConnected polls the pending ones for
 * writability, and ConnectOutcome reads SO_ERROR for each one reported. Calls that a signal
 * interrupts (sendto, poll) are retried.
 */
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/sys/refusal.h"
#include "cli/sys/socket.h"
#include "cli/util/translate.h"

namespace qitong::cli::sys {

SocketHandle OpenSocket(int family, int type) {
  return SocketHandle(::socket(family, type | SOCK_CLOEXEC, 0));
}

// Reads errno, so it must come before any other call that could overwrite it.
std::string LastSocketError() { return std::strerror(errno); }

bool SetIntOption(const SocketHandle& socket, int level, int name, int value) {
  return ::setsockopt(socket.get(), level, name, &value, sizeof(value)) == 0;
}

Result<void> TieToInterface(const SocketHandle& socket, int /*family*/,
                            const Interface& chosen, SocketAddress& /*local*/) {
  // The option length is the name's size without its terminating null, so chosen.name itself
  // bounds what the kernel reads.
  if (::setsockopt(socket.get(), SOL_SOCKET, SO_BINDTODEVICE,
                   chosen.name.c_str(),
                   static_cast<socklen_t>(chosen.name.size())) == 0) {
    return {};
  }
  const int error = errno;
  return Fail(Format(error == EPERM
                         ? Tr("cannot send through {0} (SO_BINDTODEVICE): {1}; "
                              "this kernel wants CAP_NET_RAW for it")
                         : Tr("cannot send through {0} (SO_BINDTODEVICE): {1}"),
                     chosen.name, std::strerror(error)));
}

bool Bind(const SocketHandle& socket, const SocketAddress& local) {
  return ::bind(socket.get(), local.get(),
                static_cast<socklen_t>(local.length)) == 0;
}

Result<bool> BindAlone(const SocketHandle& socket, const SocketAddress& local) {
  if (Bind(socket, local)) return true;
  const int error = errno;
  // EADDRINUSE means another socket holds the address, an expected answer rather than an error;
  // any other errno fails with its text.
  if (error == EADDRINUSE) return false;
  return Fail(std::strerror(error));
}

bool Connect(const SocketHandle& socket, const SocketAddress& remote) {
  return ::connect(socket.get(), remote.get(),
                   static_cast<socklen_t>(remote.length)) == 0;
}

std::optional<SocketAddress> LocalAddress(const SocketHandle& socket) {
  SocketAddress local;
  // In and out: set to the buffer's size, then replaced by the address's real size, e.g. 16 for an
  // IPv4 sockaddr_in.
  auto length = static_cast<socklen_t>(sizeof(local.storage));
  if (::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&local.storage),
                    &length) != 0) {
    return std::nullopt;
  }
  local.length = length;
  return local;
}

Result<void> SendWhole(const SocketHandle& socket, const SocketAddress& to,
                       std::string_view bytes) {
  ssize_t sent = 0;
  // EINTR means a signal arrived before anything was sent, so the same datagram is simply tried
  // again.
  do {
    sent = ::sendto(socket.get(), bytes.data(), bytes.size(), 0, to.get(),
                    static_cast<socklen_t>(to.length));
  } while (sent < 0 && errno == EINTR);
  if (sent < 0) return Fail(LastSocketError());
  // A datagram that went out in part counts as failed, e.g. "only 40 of 102 bytes went out".
  if (static_cast<std::size_t>(sent) != bytes.size()) {
    return Fail(
        Format(Tr("only {0} of {1} bytes went out"), sent, bytes.size()));
  }
  return {};
}

Connecting StartConnect(std::uint32_t address, std::uint16_t port) {
  Connecting connecting{OpenSocket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK), {}};
  if (connecting.socket) KeepIcmpErrors(connecting.socket);
  if (!connecting.socket) {
    connecting.outcome = Connection::kNoAnswer;
  } else if (Connect(connecting.socket, Ipv4Address(address, port))) {
    connecting.outcome = Connection::kAccepted;
  } else if (errno != EINPROGRESS) {
    connecting.outcome = ConnectionAfter(errno, ECONNREFUSED);
  }
  return connecting;
}

Connection ConnectOutcome(const SocketHandle& socket) {
  int error = 0;
  socklen_t length = sizeof(error);
  // When SO_ERROR cannot be read, the connection counts as unanswered.
  if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
    return Connection::kNoAnswer;
  }
  return ConnectionAfter(error, ECONNREFUSED);
}

std::vector<std::size_t> WaitConnected(
    const std::vector<net::NativeSocket>& sockets, int timeout_ms) {
  std::vector<pollfd> watch(sockets.size());
  for (std::size_t i = 0; i < sockets.size(); ++i) {
    // A non-blocking connect finishes by becoming writable; poll also sets POLLERR or POLLHUP in
    // revents unasked, so a refused connection is reported too.
    watch[i] = {sockets[i], POLLOUT, 0};
  }
  int ready = 0;
  do {
    ready = ::poll(watch.data(), watch.size(), timeout_ms);
  } while (ready < 0 && errno == EINTR);
  std::vector<std::size_t> done;
  // When poll timed out (0) or failed (-1), no socket is reported.
  for (std::size_t i = 0; ready > 0 && i < watch.size(); ++i) {
    if (watch[i].revents != 0) done.push_back(i);
  }
  return done;
}

}  // namespace qitong::cli::sys
