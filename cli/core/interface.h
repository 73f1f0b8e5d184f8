// Network interfaces as the system lists them, and the one a command's
// --interface names.
#ifndef QITONG_CLI_CORE_INTERFACE_H_
#define QITONG_CLI_CORE_INTERFACE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/core/parse.h"
#include "cli/util/result.h"

namespace qitong::cli {

// One entry of the system's list (getifaddrs, GetAdaptersAddresses).
struct ListedInterface {
  struct Ipv4 {
    std::uint32_t address = 0;  // host byte order
    int prefix = 0;
  };
  std::string name;
  unsigned index = 0;
  bool up = false;
  // With a carrier (IFF_RUNNING): a link up without one carries nothing.
  bool running = true;
  bool loopback = false;
  // It can carry a broadcast (IFF_BROADCAST; any adapter but loopback).
  bool broadcast = false;
  std::optional<MacAddress> mac;
  std::vector<Ipv4> ipv4;
};

// An interface chosen with --interface, as the send and listen need it.
struct Interface {
  std::string name;
  unsigned index = 0;
  std::optional<MacAddress> mac;
  // The directed broadcast of its first address that has one.
  std::optional<std::uint32_t> broadcast;
  // That address itself (else its first), where the sockets bind to it.
  std::optional<std::uint32_t> address;
};

// The interface called `name` in `list` (or, where adapters have indexes,
// with that index); the message, after the option that named it
// ("--interface: ", none when `option` is empty), says what to give
// instead.
Result<Interface> ChooseInterface(const std::vector<ListedInterface>& list,
                                  std::string_view name,
                                  std::string_view option);

}  // namespace qitong::cli

#endif  // QITONG_CLI_CORE_INTERFACE_H_
