/*
 * Builds the DoctorFacts that doctor judges in a fixed order: the interface list (its addresses,
 * the interfaces without carrier and the default route), the source of a limited broadcast, why a
 * packet socket cannot be opened, and the state of the window's port. A failing step stores its
 * error text in the facts and the next step still runs. If the interface list fails, its fields
 * stay empty.
 */
#include "cli/sys/doctor_facts.h"

#include "cli/core/ipv4.h"
#include "cli/sys/interfaces.h"
#include "cli/sys/socket.h"
#include "net/window_port.h"

namespace qitong::cli::sys {
namespace {

void ReadAddresses(const std::vector<ListedInterface>& interfaces,
                   DoctorFacts& facts) {
  for (const ListedInterface& entry : interfaces) {
    // A down interface is left out entirely. One that is up but not running is reported as having
    // no carrier and gives no addresses, though loopback still counts.
    if (!entry.up) continue;
    if (!entry.running && !entry.loopback) {
      facts.no_carrier.push_back(entry.name);
      continue;
    }
    facts.up_interfaces.push_back(entry.name);
    for (const ListedInterface::Ipv4& ipv4 : entry.ipv4) {
      DoctorFacts::Address address;
      address.interface_name = entry.name;
      address.loopback = entry.loopback;
      address.address = ipv4.address;
      address.prefix = ipv4.prefix;
      if (entry.broadcast) {
        // A directed broadcast address is computed only where the interface supports broadcast.
        address.broadcast = DirectedBroadcast(ipv4.address, ipv4.prefix);
      }
      facts.addresses.push_back(address);
    }
  }
}

// Asks the system by which address a limited broadcast would leave:
// connecting a UDP socket sends nothing but picks the route and source.
void AskLimitedBroadcast(const Interface* chosen, DoctorFacts& facts) {
  const SocketHandle socket = OpenSocket(AF_INET, SOCK_DGRAM);
  if (!socket) {
    facts.broadcast_error = LastSocketError();
    return;
  }
  // This failure is recorded, but the connect below still runs and may report an error of its own.
  if (!SetIntOption(socket, SOL_SOCKET, SO_BROADCAST, 1)) {
    facts.broadcast_error = "SO_BROADCAST: " + LastSocketError();
  }
  if (chosen != nullptr) {
    // As send --interface ties it; where it cannot, the route says so.
    SocketAddress unused;
    // The result is ignored; if the tie fails, the source address read below shows where the route
    // actually leads.
    static_cast<void>(TieToInterface(socket, AF_INET, *chosen, unused));
  }
  if (!Connect(socket, Ipv4Address(kLimitedBroadcast, 9))) {
    facts.limited_error = LastSocketError();
    return;
  }
  if (const std::optional<SocketAddress> local = LocalAddress(socket)) {
    // The socket address holds the address in network order; ntohl stores it in host order.
    facts.limited_source = ntohl(
        reinterpret_cast<const sockaddr_in*>(&local->storage)->sin_addr.s_addr);
  }
}

// Whether the window's port is free, and who holds it.
void CheckWindowPort(DoctorFacts& facts) {
  const SocketHandle socket = OpenSocket(AF_INET, SOCK_DGRAM);
  if (!socket) {
    facts.window_port_error = LastSocketError();
    return;
  }
  const Result<bool> bound =
      BindAlone(socket, AnyAddress(AF_INET, kWindowPort));
  if (!bound) {
    facts.window_port_error = bound.error();
    return;
  }
  // True means this socket got the port, so it was free; false means it is held, and an error
  // means the state could not be told.
  if (*bound) {
    facts.window_port = DoctorFacts::Port::kFree;
    return;
  }
  facts.window_port = DoctorFacts::Port::kHeld;
  facts.window_programs = WindowPrograms();
  // The holder's fields stay unset when the process is not visible to this user.
  if (const std::optional<PortHolder> holder = FindPortHolder(kWindowPort)) {
    facts.holder_pid = holder->pid;
    facts.holder_name = holder->name;
    facts.holder_path = holder->path;
  }
}

}  // namespace

DoctorFacts GatherDoctorFacts(const Interface* chosen) {
  DoctorFacts facts;
  const Result<std::vector<ListedInterface>> interfaces = ListInterfaces();
  if (interfaces) {
    ReadAddresses(*interfaces, facts);
    // The default route is looked up only when the interface list was read.
    facts.default_route = DefaultRouteInterface(*interfaces);
  }
  AskLimitedBroadcast(chosen, facts);
  facts.raw_error = WhyNoPacketSocket();
  CheckWindowPort(facts);
  return facts;
}

}  // namespace qitong::cli::sys
