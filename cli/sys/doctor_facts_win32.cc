// What doctor reads from Windows its own way: the default route from
// GetBestInterfaceEx, and who holds the window's port from the UDP table.
// clang-format off
#include <winsock2.h>
#include <iphlpapi.h>
#include <ws2tcpip.h>
// clang-format on

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/sys/doctor_facts.h"
#include "cli/sys/socket.h"
#include "cli/sys/win32_support.h"
#include "cli/util/translate.h"
#include "wake/utf16.h"

namespace qitong::cli::sys {

// The owner of the port from the UDP table, and its program's name
// without ".exe", as the judging expects.
std::optional<PortHolder> FindPortHolder(std::uint16_t port) {
  ULONG size = 0;
  ::GetExtendedUdpTable(nullptr, &size, FALSE, AF_INET, UDP_TABLE_OWNER_PID, 0);
  std::vector<char> buffer(size + 1024);
  size = static_cast<ULONG>(buffer.size());
  if (::GetExtendedUdpTable(buffer.data(), &size, FALSE, AF_INET,
                            UDP_TABLE_OWNER_PID, 0) != NO_ERROR) {
    return std::nullopt;
  }
  const auto* table =
      reinterpret_cast<const MIB_UDPTABLE_OWNER_PID*>(buffer.data());
  for (DWORD i = 0; i < table->dwNumEntries; ++i) {
    const MIB_UDPROW_OWNER_PID& row = table->table[i];
    if (ntohs(static_cast<u_short>(row.dwLocalPort)) != port) continue;
    PortHolder holder;
    holder.pid = static_cast<int>(row.dwOwningPid);
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION,
                                         FALSE, row.dwOwningPid);
    if (process == nullptr) return holder;
    wchar_t path[MAX_PATH] = {};
    DWORD length = MAX_PATH;
    if (::QueryFullProcessImageNameW(process, 0, path, &length)) {
      holder.path = WideToUtf8(path);
      std::string name =
          holder.path.substr(holder.path.find_last_of("\\/") + 1);
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0) {
        name.resize(name.size() - 4);
      }
      holder.name = name;
    }
    ::CloseHandle(process);
    return holder;
  }
  return std::nullopt;
}

// The adapter a packet to an address off every local network would take:
// the default route's. Only a route lookup; nothing is sent.
std::optional<std::string> DefaultRouteInterface(
    const std::vector<ListedInterface>& interfaces) {
  SocketAddress off_link = Ipv4Address(0xCB007101, 0);  // 203.0.113.1
  DWORD index = 0;
  if (::GetBestInterfaceEx(reinterpret_cast<sockaddr*>(&off_link.storage),
                           &index) != NO_ERROR) {
    return std::nullopt;
  }
  for (const ListedInterface& entry : interfaces) {
    if (entry.index == index) return entry.name;
  }
  return Format(Tr("interface {0}"), index);
}

std::string WhyNoPacketSocket() {
  return Tr("Windows has no packet driver for it");
}

// The window's program beside this one, as the installer puts them.
std::vector<std::string> WindowPrograms() {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (length == 0 || length == MAX_PATH) return {};
  std::string self = WideToUtf8(path);
  const std::size_t slash = self.find_last_of("\\/");
  if (slash == std::string::npos) return {};
  return {self.substr(0, slash + 1) + "qitong-wake.exe"};
}

}  // namespace qitong::cli::sys
