// The facts `doctor` judges, read from Windows: the adapters from
// GetAdaptersAddresses, the default route from GetBestInterfaceEx, the
// limited broadcast's source from a connected UDP socket, and who holds the
// window's port from the UDP table.
// clang-format off
#include <winsock2.h>
#include <iphlpapi.h>
#include <ws2tcpip.h>
// clang-format on

#include <algorithm>
#include <vector>

// objbase.h's COM keyword; the seam's parameters have that name.
#undef interface

#include "cli/doctor.h"
#include "cli/system.h"
#include "cli/win32_support.h"
#include "net/socket_ops.h"

namespace qitong::cli::sys {
namespace {

using net::SocketHandle;

// Winsock reports errors through WSAGetLastError, not errno, so every socket failure here reads
// it.
std::string LastSocketError() { return ErrorText(::WSAGetLastError()); }

// Only adapters whose OperStatus is up are used. The UTF-8 FriendlyName is the name shown and the
// one Judge compares with the chosen interface's name.
void ReadInterfaces(const AdapterList& adapters, DoctorFacts& facts) {
  for (const IP_ADAPTER_ADDRESSES* adapter = adapters.get(); adapter != nullptr;
       adapter = adapter->Next) {
    if (adapter->OperStatus != IfOperStatusUp) continue;
    const std::string name = Utf8(adapter->FriendlyName);
    facts.up.push_back(name);
    for (const IP_ADAPTER_UNICAST_ADDRESS* unicast =
             adapter->FirstUnicastAddress;
         unicast != nullptr; unicast = unicast->Next) {
      const sockaddr* raw = unicast->Address.lpSockaddr;
      if (raw == nullptr || raw->sa_family != AF_INET) continue;
      DoctorFacts::Address address;
      address.interface_name = name;
      address.loopback = adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK;
      address.address =
          ntohl(reinterpret_cast<const sockaddr_in*>(raw)->sin_addr.s_addr);
      address.prefix = unicast->OnLinkPrefixLength;
      if (!address.loopback && address.prefix < 31) {
        const std::uint32_t mask =
            address.prefix == 0 ? 0
                                : ~std::uint32_t{0} << (32 - address.prefix);
        address.broadcast = address.address | ~mask;
      }
      facts.addresses.push_back(address);
    }
  }
}

// The adapter a packet to an address off every local network would take:
// the default route's. Only a route lookup; nothing is sent.
void ReadDefaultRoute(const AdapterList& adapters, DoctorFacts& facts) {
  sockaddr_in off_link{};
  off_link.sin_family = AF_INET;
  off_link.sin_addr.s_addr = htonl(0xCB007101);  // 203.0.113.1, TEST-NET-3
  DWORD index = 0;
  if (::GetBestInterfaceEx(reinterpret_cast<sockaddr*>(&off_link), &index) ==
      NO_ERROR) {
    // An index that AdapterList cannot name is shown as "interface N".
    std::string name = adapters.NameOf(index);
    facts.default_route =
        name.empty() ? "interface " + std::to_string(index) : std::move(name);
  }
}

// Connecting a UDP socket sends nothing but picks the route and source.
void AskLimitedBroadcast(const Interface* interface, DoctorFacts& facts) {
  SocketHandle socket(::WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0,
                                   WSA_FLAG_NO_HANDLE_INHERIT));
  if (!socket) {
    facts.broadcast_error = LastSocketError();
    return;
  }
  const BOOL on = TRUE;
  if (::setsockopt(socket.get(), SOL_SOCKET, SO_BROADCAST,
                   reinterpret_cast<const char*>(&on), sizeof(on)) != 0) {
    facts.broadcast_error = "SO_BROADCAST: " + LastSocketError();
  }
  if (interface != nullptr) {
    // IP_UNICAST_IF is given the adapter index in network byte order, so the route lookup uses
    // that adapter.
    const DWORD index = htonl(interface->index);
    ::setsockopt(socket.get(), IPPROTO_IP, IP_UNICAST_IF,
                 reinterpret_cast<const char*>(&index), sizeof(index));
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(9);
  to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&to),
                sizeof(to)) != 0) {
    facts.limited_error = LastSocketError();
    return;
  }
  sockaddr_in local{};
  int length = sizeof(local);
  if (::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&local),
                    &length) == 0) {
    facts.limited_source = ntohl(local.sin_addr.s_addr);
  }
}

// The owner of the window's port from the UDP table, and its program's
// name without ".exe", as the judging expects.
void FindHolder(DoctorFacts& facts) {
  // The first call only reports the size. The extra 1024 bytes leave room for rows added before
  // the second call.
  ULONG size = 0;
  ::GetExtendedUdpTable(nullptr, &size, FALSE, AF_INET, UDP_TABLE_OWNER_PID, 0);
  std::vector<char> buffer(size + 1024);
  size = static_cast<ULONG>(buffer.size());
  if (::GetExtendedUdpTable(buffer.data(), &size, FALSE, AF_INET,
                            UDP_TABLE_OWNER_PID, 0) != NO_ERROR) {
    return;
  }
  const auto* table =
      reinterpret_cast<const MIB_UDPTABLE_OWNER_PID*>(buffer.data());
  for (DWORD i = 0; i < table->dwNumEntries; ++i) {
    const MIB_UDPROW_OWNER_PID& row = table->table[i];
    // dwLocalPort carries the port in network byte order in its low 16 bits.
    if (ntohs(static_cast<u_short>(row.dwLocalPort)) != kWindowPort) continue;
    // The pid is set before the process is opened, so a process that cannot be opened is reported
    // by pid alone.
    facts.holder_pid = static_cast<int>(row.dwOwningPid);
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION,
                                         FALSE, row.dwOwningPid);
    if (process == nullptr) return;
    wchar_t path[MAX_PATH] = {};
    DWORD length = MAX_PATH;
    if (::QueryFullProcessImageNameW(process, 0, path, &length)) {
      std::string name = Utf8(path);
      // With no separator, find_last_of gives npos, and npos + 1 wraps to 0, keeping the whole
      // name.
      name = name.substr(name.find_last_of("\\/") + 1);
      // The comparison is case-sensitive: "qitong-wake.exe" becomes "qitong-wake", but a name
      // ending in ".EXE" is left as it is.
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0) {
        name.resize(name.size() - 4);
      }
      facts.holder_name = name;
    }
    ::CloseHandle(process);
    return;
  }
}

void CheckWindowPort(DoctorFacts& facts) {
  SocketHandle socket(::WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0,
                                   WSA_FLAG_NO_HANDLE_INHERIT));
  if (!socket) {
    facts.window_port_error = LastSocketError();
    return;
  }
  // Exclusive, so that a port shared with SO_REUSEADDR counts as held.
  const BOOL on = TRUE;
  ::setsockopt(socket.get(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
               reinterpret_cast<const char*>(&on), sizeof(on));
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(kWindowPort);
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&local),
             sizeof(local)) == 0) {
    facts.window_port = DoctorFacts::Port::kFree;
    return;
  }
  const int error = ::WSAGetLastError();
  // Both WSAEADDRINUSE and WSAEACCES count as held; any other error leaves the state unknown, with
  // its text.
  if (error != WSAEADDRINUSE && error != WSAEACCES) {
    facts.window_port_error = ErrorText(error);
    return;
  }
  facts.window_port = DoctorFacts::Port::kHeld;
  FindHolder(facts);
}

}  // namespace

DoctorFacts GatherDoctorFacts(const Interface* interface) {
  DoctorFacts facts;
  // Without Winsock, only broadcast_error is set and every other fact keeps its default.
  if (!SocketsStarted()) {
    facts.broadcast_error = "cannot start Windows Sockets 2.2";
    return facts;
  }
  const AdapterList adapters(AF_INET);
  ReadInterfaces(adapters, facts);
  ReadDefaultRoute(adapters, facts);
  AskLimitedBroadcast(interface, facts);
  // raw_error is always set here, so Judge always reports send --raw as unavailable, as a note.
  facts.raw_error = "Windows has no packet driver for it";
  CheckWindowPort(facts);
  return facts;
}

}  // namespace qitong::cli::sys
