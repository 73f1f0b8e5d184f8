/*
 * Keeps one bound UDP socket open from construction to destruction, with a watch from the shell
 * that calls OnReadable when data waits. SendDatagram sends once with broadcast on, then reopens
 * the socket and its watch.
 */
#include "net/datagram.h"

#include <utility>
#include <vector>

#include "net/ipv4.h"

namespace qitong::net {
namespace {

constexpr std::uint32_t kLimitedBroadcast = 0xFFFFFFFFU;

// Only dotted IPv4 is accepted for an explicit target; no name lookups.
bool ParseTarget(std::string_view text, std::uint32_t& address) {
  if (text.empty()) {
    address = kLimitedBroadcast;
    return true;
  }
  // The address is left untouched when parsing fails.
  const std::optional<std::uint32_t> parsed = ParseIpv4(text);
  if (parsed) address = *parsed;
  return parsed.has_value();
}

}  // namespace

Datagram::Datagram(WatchFactory watch_factory, int local_port)
    : watch_factory_(std::move(watch_factory)),
      local_port_(local_port < 1 ? 1 : local_port) {
  // OpenSocket and the destructor both check this flag, so a failed start means no socket and no
  // library shutdown.
  library_started_ = StartSocketLibrary();
  OpenSocket();
}

Datagram::~Datagram() {
  CloseSocket();
  if (library_started_) StopSocketLibrary();
}

void Datagram::CloseSocket() {
  // The watch goes first, so it stops before the descriptor it watches is closed.
  watch_.reset();
  socket_.reset();
}

void Datagram::OpenSocket() {
  if (!library_started_) return;
  CloseSocket();
  socket_ = OpenBoundUdpSocket(static_cast<std::uint16_t>(local_port_));
  if (!socket_ || !watch_factory_) return;
  watch_ = watch_factory_(socket_.get(), [this] { OnReadable(); });
  // Without a watch the socket is dropped, so has_socket is false and every send fails.
  if (!watch_) socket_.reset();
}

bool Datagram::SendDatagram(std::string_view target_address, int port,
                            std::string_view data) {
  if (port < 1) port = 1;
  if (!socket_) return false;
  if (data.empty()) return true;
  std::uint32_t address = 0;
  if (!ParseTarget(target_address, address)) return false;
  // This is needed on each send, because a reopened socket starts with broadcast off.
  if (!EnableBroadcast(socket_.get())) return false;
  const std::int64_t sent =
      SendTo(socket_.get(), address, static_cast<std::uint16_t>(port), data);
  OpenSocket();
  return sent == static_cast<std::int64_t>(data.size());
}

void Datagram::OnReadable() {
  if (!socket_) return;
  std::int64_t pending = PendingBytes(socket_.get());
  if (pending < 0) return;
  // A zero-length datagram shows 0 pending. One byte still gives recvfrom a buffer, and the 0 it
  // returns then exits before the handler runs.
  if (pending < 1) pending = 1;
  std::vector<char> buffer(static_cast<std::size_t>(pending));
  const std::int64_t received =
      ReceiveOne(socket_.get(), buffer.data(), buffer.size());
  if (received < 1) return;
  if (datagram_arrived_) {
    datagram_arrived_(
        std::string_view(buffer.data(), static_cast<std::size_t>(received)));
  }
}

}  // namespace qitong::net
