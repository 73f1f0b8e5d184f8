// What doctor reads from Linux its own way: the default route from
// /proc/net/route, a packet socket tried, and who holds the window's port
// from the kernel's socket tables and each process's descriptors.
#include <dirent.h>
#include <linux/if_packet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/core/packets.h"
#include "cli/sys/doctor_facts.h"
#include "cli/sys/socket.h"
#include "cli/util/translate.h"

namespace qitong::cli::sys {
namespace {

struct CloseDirectory {
  void operator()(DIR* directory) const { ::closedir(directory); }
};
using Directory = std::unique_ptr<DIR, CloseDirectory>;

// The inode of the socket bound to UDP `number`, from the kernel's tables
// of IPv4 and IPv6 sockets.
std::string HolderInode(std::uint16_t number) {
  char port[8];
  static_cast<void>(std::snprintf(port, sizeof(port), ":%04X", number));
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
      if (local.ends_with(port) && inode != "0") return inode;
    }
  }
  return {};
}

// The program a process runs, as the kernel has it; empty where this user
// may not see it.
std::string ProgramOf(const std::string& pid) {
  char path[4096];
  const std::string link = "/proc/" + pid + "/exe";
  const ssize_t length = ::readlink(link.c_str(), path, sizeof(path));
  if (length <= 0 || static_cast<std::size_t>(length) == sizeof(path)) {
    return {};
  }
  std::string program(path, static_cast<std::size_t>(length));
  // Replaced on disk while it runs, as an upgrade does.
  constexpr std::string_view kDeleted = " (deleted)";
  if (program.ends_with(kDeleted)) {
    program.resize(program.size() - kDeleted.size());
  }
  return program;
}

}  // namespace

std::optional<PortHolder> FindPortHolder(std::uint16_t port) {
  const std::string inode = HolderInode(port);
  if (inode.empty()) return std::nullopt;
  const std::string wanted = "socket:[" + inode + "]";
  const Directory processes(::opendir("/proc"));
  if (!processes) return std::nullopt;
  while (const dirent* process = ::readdir(processes.get())) {
    const std::string pid = process->d_name;
    if (pid.empty() || !std::all_of(pid.begin(), pid.end(), ::isdigit)) {
      continue;
    }
    const std::string fds = "/proc/" + pid + "/fd";
    const Directory descriptors(::opendir(fds.c_str()));
    if (!descriptors) continue;  // another user's
    bool found = false;
    while (const dirent* fd = ::readdir(descriptors.get())) {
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
    if (found) {
      PortHolder holder;
      holder.pid = std::stoi(pid);
      std::ifstream comm("/proc/" + pid + "/comm");
      std::getline(comm, holder.name);
      holder.path = ProgramOf(pid);
      return holder;
    }
  }
  return std::nullopt;
}

std::optional<std::string> DefaultRouteInterface(
    const std::vector<ListedInterface>& /*interfaces*/) {
  std::ifstream routes("/proc/net/route");
  std::string line;
  std::getline(routes, line);  // the header
  while (std::getline(routes, line)) {
    std::istringstream fields(line);
    std::string name, destination, gateway, flags, refs, use, metric, mask;
    fields >> name >> destination >> gateway >> flags >> refs >> use >>
        metric >> mask;
    if (destination == "00000000" && mask == "00000000") return name;
  }
  return std::nullopt;
}

std::string WhyNoPacketSocket() {
  const SocketHandle socket(
      ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(kWakeEtherType)));
  if (socket) return {};
  const int error = errno;
  return error == EPERM || error == EACCES
             ? Tr("it needs the CAP_NET_RAW privilege (run it as root)")
             : std::strerror(error);
}

// The window's program: where it is installed, and beside this program
// (an unpacked tree), each as the kernel would name a process running it.
std::vector<std::string> WindowPrograms() {
  std::vector<std::string> found;
  const auto add = [&found](const std::string& path) {
    char resolved[PATH_MAX];
    std::string program =
        ::realpath(path.c_str(), resolved) != nullptr ? resolved : path;
    if (std::find(found.begin(), found.end(), program) == found.end()) {
      found.push_back(std::move(program));
    }
  };
#ifdef QITONG_WINDOW_PROGRAM
  add(QITONG_WINDOW_PROGRAM);
#endif
  const std::string self = ProgramOf("self");
  if (const std::size_t slash = self.rfind('/'); slash != std::string::npos) {
    add(self.substr(0, slash + 1) + "qitong-wake");
  }
  return found;
}

}  // namespace qitong::cli::sys
