/*
 * GatherDoctorFacts fills DoctorFacts on Linux by calling each reader once, in a fixed order. The
 * readers use getifaddrs, /proc/net/route, a connected UDP socket, an attempt to open a packet
 * socket, a bind to the window's port, and a walk of /proc to find that port's holder. Each reader
 * fills only its own fields. A failure leaves those fields at their defaults or records an error
 * string, and never stops the readers after it.
 */
#include <arpa/inet.h>
#include <dirent.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "cli/doctor.h"
#include "cli/frames.h"
#include "cli/system.h"
#include "net/socket_ops.h"

namespace qitong::cli::sys {
namespace {

using net::SocketHandle;

// The caller must pass an AF_INET address; the value comes back in host byte order, as FormatIpv4
// and the masks expect.
std::uint32_t HostOrder(const sockaddr* address) {
  return ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
}

void ReadInterfaces(DoctorFacts& facts) {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    // getifaddrs gives one entry per address, so the find keeps each up interface's name in
    // facts.up only once, in first-seen order.
    if ((entry->ifa_flags & IFF_UP) == 0) continue;
    const std::string name = entry->ifa_name;
    if (std::find(facts.up.begin(), facts.up.end(), name) == facts.up.end()) {
      facts.up.push_back(name);
    }
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET ||
        entry->ifa_netmask == nullptr) {
      continue;
    }
    DoctorFacts::Address address;
    address.interface_name = name;
    address.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
    address.address = HostOrder(entry->ifa_addr);
    const std::uint32_t mask = HostOrder(entry->ifa_netmask);
    address.prefix = std::popcount(mask);
    // From address and mask, as send does: `ip addr add` sets no broadcast.
    if ((entry->ifa_flags & IFF_BROADCAST) != 0 && (~mask) > 1) {
      address.broadcast = address.address | ~mask;
    }
    facts.addresses.push_back(address);
  }
  ::freeifaddrs(list);
}

// The first line whose destination and mask are both zero is the default route, and its interface
// name is kept. An unreadable file leaves default_route empty.
void ReadDefaultRoute(DoctorFacts& facts) {
  std::ifstream routes("/proc/net/route");
  std::string line;
  std::getline(routes, line);  // the header
  while (std::getline(routes, line)) {
    std::istringstream fields(line);
    std::string name, destination, gateway, flags, refs, use, metric, mask;
    fields >> name >> destination >> gateway >> flags >> refs >> use >>
        metric >> mask;
    if (destination == "00000000" && mask == "00000000") {
      facts.default_route = name;
      return;
    }
  }
}

// Asks the kernel by which address a limited broadcast would leave:
// connecting a UDP socket sends nothing but picks the route and source.
void AskLimitedBroadcast(DoctorFacts& facts, const Interface* interface) {
  // Without a socket, the broadcast error is recorded and the limited-broadcast facts stay unset.
  SocketHandle socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!socket) {
    facts.broadcast_error = std::strerror(errno);
    return;
  }
  const int on = 1;
  // A refused SO_BROADCAST is recorded but the connect is still tried, so limited_error may also
  // be set.
  if (::setsockopt(socket.get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) !=
      0) {
    facts.broadcast_error =
        std::string("SO_BROADCAST: ") + std::strerror(errno);
  }
  if (interface != nullptr) {
    ::setsockopt(socket.get(), SOL_SOCKET, SO_BINDTODEVICE,
                 interface->name.c_str(),
                 static_cast<socklen_t>(interface->name.size()));
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(9);
  to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&to),
                sizeof(to)) != 0) {
    facts.limited_error = std::strerror(errno);
    return;
  }
  sockaddr_in local{};
  socklen_t length = sizeof(local);
  if (::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&local),
                    &length) == 0) {
    facts.limited_source = ntohl(local.sin_addr.s_addr);
  }
}

// Success only proves the permission; SocketHandle closes the socket when the function returns.
void TryPacketSocket(DoctorFacts& facts) {
  SocketHandle socket(
      ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(kWakeEtherType)));
  if (socket) return;
  const int error = errno;
  // EPERM and EACCES become advice about privilege; any other error is shown as the system's text.
  facts.raw_error = error == EPERM || error == EACCES
                        ? "it needs the CAP_NET_RAW privilege (run it as root)"
                        : std::strerror(error);
}

// The inode of the socket bound to the window's UDP port, from the kernel's
// tables of IPv4 and IPv6 sockets.
std::string HolderInode() {
  // /proc lists ports as four uppercase hex digits after the address, e.g. port 80 as ":0050", so
  // a suffix match finds it in both tables.
  char port[8];
  static_cast<void>(std::snprintf(port, sizeof(port), ":%04X", kWindowPort));
  for (const char* table : {"/proc/net/udp", "/proc/net/udp6"}) {
    std::ifstream file(table);
    std::string line;
    std::getline(file, line);
    while (std::getline(file, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid,
          timeout, inode;
      fields >> slot >> local >> remote >> state >> queues >> timer >>
          retransmits >> uid >> timeout >> inode;
      // Rows with inode "0" are skipped; the IPv4 table is read first and the first match is used.
      if (local.ends_with(port) && inode != "0") return inode;
    }
  }
  return {};
}

// Looks for a /proc/PID/fd link reading "socket:[INODE]". Processes whose fd directory cannot be
// opened are skipped, which leaves holder_pid at 0.
void FindHolder(DoctorFacts& facts) {
  const std::string inode = HolderInode();
  if (inode.empty()) return;
  const std::string wanted = "socket:[" + inode + "]";
  DIR* processes = ::opendir("/proc");
  if (processes == nullptr) return;
  while (const dirent* process = ::readdir(processes)) {
    const std::string pid = process->d_name;
    if (pid.empty() || !std::all_of(pid.begin(), pid.end(), ::isdigit)) {
      continue;
    }
    const std::string fds = "/proc/" + pid + "/fd";
    DIR* descriptors = ::opendir(fds.c_str());
    if (descriptors == nullptr) continue;  // another user's
    bool found = false;
    while (const dirent* fd = ::readdir(descriptors)) {
      // readlink does not add a terminator, so only `length` bytes are compared. A link of 63
      // bytes or more is cut short and cannot match.
      char target[64] = {};
      const std::string link = fds + "/" + fd->d_name;
      const ssize_t length =
          ::readlink(link.c_str(), target, sizeof(target) - 1);
      if (length > 0 &&
          wanted ==
              std::string_view(target, static_cast<std::size_t>(length))) {
        found = true;
        break;
      }
    }
    ::closedir(descriptors);
    if (found) {
      // The search stops at the first process that holds the socket; its name is the first line of
      // /proc/PID/comm.
      facts.holder_pid = std::stoi(pid);
      std::ifstream comm("/proc/" + pid + "/comm");
      std::getline(comm, facts.holder_name);
      break;
    }
  }
  ::closedir(processes);
}

// A successful bind means the port is free, and the socket closes at return so the port is
// released. EADDRINUSE means held; any other error leaves the state unknown, with its text.
void CheckWindowPort(DoctorFacts& facts) {
  SocketHandle socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!socket) {
    facts.window_port_error = std::strerror(errno);
    return;
  }
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(kWindowPort);
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&local),
             sizeof(local)) == 0) {
    facts.window_port = DoctorFacts::Port::kFree;
    return;
  }
  const int error = errno;
  if (error != EADDRINUSE) {
    facts.window_port_error = std::strerror(error);
    return;
  }
  facts.window_port = DoctorFacts::Port::kHeld;
  FindHolder(facts);
}

}  // namespace

DoctorFacts GatherDoctorFacts(const Interface* interface) {
  DoctorFacts facts;
  ReadInterfaces(facts);
  ReadDefaultRoute(facts);
  AskLimitedBroadcast(facts, interface);
  TryPacketSocket(facts);
  CheckWindowPort(facts);
  return facts;
}

}  // namespace qitong::cli::sys
