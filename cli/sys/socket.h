// The few socket calls that differ between the platforms, for the portable
// files of this layer (sender.cc, doctor_facts.cc). One implementation in
// socket_posix.cc, one in socket_win32.cc.
#ifndef QITONG_CLI_SYS_SOCKET_H_
#define QITONG_CLI_SYS_SOCKET_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/core/interface.h"
#include "cli/sys/probe.h"
#include "cli/sys/sender.h"
#include "cli/sys/sockaddr.h"
#include "cli/util/result.h"
#include "net/socket_ops.h"

namespace qitong::cli::sys {

using net::SocketHandle;

// A socket that no child process inherits; invalid on failure, and then
// LastSocketError() says why.
SocketHandle OpenSocket(int family, int type);
// The system's wording of the last failed socket call.
std::string LastSocketError();

// An option of int size (flags, indexes); false on failure.
bool SetIntOption(const SocketHandle& socket, int level, int name, int value);

// Makes what the socket sends leave by one interface: SO_BINDTODEVICE on
// Linux; on Windows IP_UNICAST_IF, and the adapter's address as the
// source, which `local` is set to for the bind.
Result<void> TieToInterface(const SocketHandle& socket, int family,
                            const Interface& chosen, SocketAddress& local);

bool Bind(const SocketHandle& socket, const SocketAddress& local);
// Binds `local` for this socket alone (on Windows exclusively, so that a
// port shared with SO_REUSEADDR counts as held): true when bound, false
// when another socket holds it, else the system's reason.
Result<bool> BindAlone(const SocketHandle& socket, const SocketAddress& local);
bool Connect(const SocketHandle& socket, const SocketAddress& remote);
std::optional<SocketAddress> LocalAddress(const SocketHandle& socket);

// One datagram, whole or not at all.
Result<void> SendWhole(const SocketHandle& socket, const SocketAddress& to,
                       std::string_view bytes);

// A TCP connection begun without waiting for it; `outcome` is set when
// it is known at once (connected, refused, or failed: kNoAnswer).
struct Connecting {
  SocketHandle socket;
  std::optional<Connection> outcome;
};
Connecting StartConnect(std::uint32_t address, std::uint16_t port);
// What a connection's error code says, for both platforms: none,
// accepted; `refused` (the platform's ECONNREFUSED), refused; any other,
// no answer.
inline Connection ConnectionAfter(int error, int refused) {
  if (error == 0) return Connection::kAccepted;
  return error == refused ? Connection::kRefused : Connection::kNoAnswer;
}
// What became of a connection WaitConnected found finished.
Connection ConnectOutcome(const SocketHandle& socket);
// Waits up to `timeout_ms` until any of the connections finishes; the
// places of those that did (none when the time passed).
std::vector<std::size_t> WaitConnected(
    const std::vector<net::NativeSocket>& sockets, int timeout_ms);

}  // namespace qitong::cli::sys

#endif  // QITONG_CLI_SYS_SOCKET_H_
