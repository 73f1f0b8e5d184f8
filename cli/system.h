// The operating system as `qitong-wol` needs it: names, interfaces, the
// ethers database, the sockets that send, a TCP probe, time. One
// implementation per platform (POSIX in system_posix.cc); everything above
// this seam is portable.
#ifndef QITONG_CLI_SYSTEM_H_
#define QITONG_CLI_SYSTEM_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cli/parse.h"

namespace qitong::cli::sys {

struct Interface {
  std::string name;
  unsigned index = 0;
  std::optional<MacAddress> mac;
  // The IPv4 directed broadcast of its first broadcast-capable address.
  std::optional<std::uint32_t> broadcast;
  // That address itself, where the sockets bind to it (Windows).
  std::optional<std::uint32_t> address;
};

Parsed<Interface> FindInterface(std::string_view name);

// An IPv4 address as written, or the first IPv4 address of a host name.
Parsed<std::uint32_t> ResolveIpv4(std::string_view host);

// The ethers database (ether_hostton: /etc/ethers and its NSS sources).
std::optional<MacAddress> LookUpEthers(std::string_view name);

enum class Transport {
  kUdp4,  // to an IPv4 address and port
  kUdp6,  // to ff02::1 and port on the interface
  kRaw,   // a whole Ethernet frame on the interface
};

// One open socket of one transport, from an ephemeral port. Move-only
// owners of their handles live behind it.
class Sender {
 public:
  virtual ~Sender() = default;
  // The empty string when the whole datagram or frame went out, else why.
  virtual std::string Send(std::uint32_t address, std::uint16_t port,
                           std::string_view bytes) = 0;
  // The local UDP port the datagrams leave from; 0 for frames.
  virtual std::uint16_t local_port() const = 0;
};

// Why frames of EtherType 0x0842 cannot be sent or received on this system
// at all, whoever asks ("--raw needs ..."); nothing where they can be.
std::optional<std::string> WhyNoFrames();

// `interface` null: no SO_BINDTODEVICE (kUdp4 only). Fails with a message
// that says what is missing, e.g. the privilege for packet sockets.
Parsed<std::unique_ptr<Sender>> OpenSender(Transport transport,
                                           const Interface* interface);

enum class Probe { kAccepted, kNotYet };
// One TCP connection attempt of at most `timeout_ms`, closed at once.
Probe TryConnect(std::uint32_t address, std::uint16_t port, int timeout_ms);

// Monotonic milliseconds; a pause.
std::int64_t NowMs();
void SleepMs(std::int64_t ms);

bool StderrIsTerminal();

// A whole file, or standard input for "-"; binary, no conversion.
Parsed<std::string> ReadWholeFile(const std::string& path);

}  // namespace qitong::cli::sys

#endif  // QITONG_CLI_SYSTEM_H_
