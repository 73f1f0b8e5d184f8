/*
 * POSIX bodies of the socket calls: plain descriptors closed with close(), empty start-up and
 * shutdown, and sendto and recvfrom retried while a signal interrupts them.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "net/socket_address.h"
#include "net/socket_ops.h"

namespace qitong::net {

void SocketHandle::reset(NativeSocket socket) {
  if (socket_ != kInvalidSocket) ::close(socket_);
  socket_ = socket;
}

bool StartSocketLibrary() { return true; }
void StopSocketLibrary() {}

SocketHandle OpenBoundUdpSocket(std::uint16_t port) {
  // SOCK_CLOEXEC sets close-on-exec as the socket is made, so a program run by exec does not
  // inherit the port.
  SocketHandle socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!socket) return socket;
  // Returning an empty handle lets the local handle close the unbound descriptor.
  if (!BindToPort(socket.get(), port)) return SocketHandle();
  return socket;
}

bool EnableBroadcast(NativeSocket socket) {
  const int on = 1;
  return ::setsockopt(socket, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) == 0;
}

std::int64_t SendTo(NativeSocket socket, std::uint32_t address,
                    std::uint16_t port, std::string_view data) {
  const sockaddr_in target = Ipv4SocketAddress(address, port);
  ssize_t sent = 0;
  do {
    sent = ::sendto(socket, data.data(), data.size(), 0,
                    reinterpret_cast<const sockaddr*>(&target), sizeof(target));
  } while (sent < 0 && errno == EINTR);
  return sent;
}

std::int64_t PendingBytes(NativeSocket socket) {
  int pending = 0;
  // The -1 on failure makes OnReadable return without reading.
  if (::ioctl(socket, FIONREAD, &pending) != 0) return -1;
  return pending;
}

std::int64_t ReceiveOne(NativeSocket socket, char* buffer, std::size_t size) {
  ssize_t received = 0;
  do {
    // With MSG_DONTWAIT, an empty queue returns -1 instead of blocking.
    received = ::recvfrom(socket, buffer, size, MSG_DONTWAIT, nullptr, nullptr);
  } while (received < 0 && errno == EINTR);
  return received;
}

}  // namespace qitong::net
