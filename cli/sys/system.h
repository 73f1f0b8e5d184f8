// The operating system as qitong-wol needs it: interfaces, names, the
// ethers database, the sockets that send, a TCP probe, time, files. One
// implementation per platform (the _posix.cc and _win32.cc files here);
// everything above this seam is portable.
#ifndef QITONG_CLI_SYS_SYSTEM_H_
#define QITONG_CLI_SYS_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/core/interface.h"
#include "cli/core/ipv4.h"
#include "cli/core/parse.h"
#include "cli/core/send_plan.h"
#include "cli/util/result.h"
#include "cli/util/translate.h"

namespace qitong::cli::sys {

// Every interface the system lists, up or down, in its order.
Result<std::vector<NetworkInterface>> ListInterfaces();

inline Result<Interface> FindInterface(std::string_view name) {
  Result<std::vector<NetworkInterface>> list = ListInterfaces();
  if (!list) return Fail(list.error());
  return ChooseInterface(*list, name);
}

// The first IPv4 address of a host name, from the system's resolver.
Result<std::uint32_t> LookUpIpv4(std::string_view host);

enum class LinkState { kUp, kDown, kGone };
// Whether the chosen interface is still there (by its index, so a rename
// keeps it) and up, with a carrier where it has one.
LinkState StateOf(const Interface& chosen);

// An IPv4 address as written, or else a host name looked up.
inline Result<std::uint32_t> ResolveIpv4(std::string_view host) {
  if (const std::optional<std::uint32_t> address = ParseIpv4(host)) {
    return *address;
  }
  if (!IsHostName(host)) {
    return Fail(
        Format(Tr("{0} is not an IPv4 address or host name"), Quoted(host)));
  }
  return LookUpIpv4(host);
}

// The ethers database (ether_hostton: /etc/ethers and its NSS sources);
// nothing where the platform has none.
std::optional<MacAddress> LookUpEthers(std::string_view name);

// A whole file, or standard input for "-"; binary, no conversion. Reads
// at most max_bytes + 1 (see Lookups::ReadWholeFile), so that a device or
// a pipe that never ends is not read forever.
Result<std::string> ReadWholeFile(const std::string& path,
                                  std::size_t max_bytes);

// The send plan's questions, answered by this system.
class SystemLookups final : public Lookups {
 public:
  Result<Interface> FindInterface(std::string_view name) override {
    return sys::FindInterface(name);
  }
  Result<std::uint32_t> ResolveIpv4(std::string_view host) override {
    return sys::ResolveIpv4(host);
  }
  std::optional<MacAddress> LookUpEthers(std::string_view name) override {
    return sys::LookUpEthers(name);
  }
  Result<std::string> ReadWholeFile(const std::string& path,
                                    std::size_t max_bytes) override {
    return sys::ReadWholeFile(path, max_bytes);
  }
};

// One open socket of one transport, from an ephemeral port. Move-only
// owners of their handles live behind it.
class Sender {
 public:
  virtual ~Sender() = default;
  // Fails unless the whole datagram or frame went out.
  virtual Result<void> Send(std::uint32_t address, std::uint16_t port,
                            std::string_view bytes) = 0;
  // The local UDP port the datagrams leave from; 0 for frames.
  virtual std::uint16_t local_port() const = 0;
};

// `chosen` null: not tied to an interface (kUdp4 only). Fails with a
// message that says what is missing, e.g. the privilege for packet sockets.
Result<std::unique_ptr<Sender>> OpenSender(Transport transport,
                                           const Interface* chosen);

// Refused: the host answered, with nothing listening on the port.
enum class Probe { kAccepted, kRefused, kNotYet };
// One TCP connection attempt of at most `timeout_ms`, closed at once
// (probe_tcp.cc, which status's TCP probe shares).
Probe TryConnect(std::uint32_t address, std::uint16_t port, int timeout_ms);

// Monotonic milliseconds, and microseconds for round-trip times; a pause.
std::int64_t NowMs();
std::int64_t NowUs();
void SleepMs(std::int64_t ms);

bool StderrIsTerminal();
bool StdoutIsTerminal();

}  // namespace qitong::cli::sys

#endif  // QITONG_CLI_SYS_SYSTEM_H_
