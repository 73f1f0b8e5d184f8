// What this platform's build of qitong-wol can do. The one place that asks
// which platform it is; every portable file asks these instead.
#ifndef QITONG_CLI_CORE_PLATFORM_H_
#define QITONG_CLI_CORE_PLATFORM_H_

#include <string_view>

#include "cli/util/translate.h"

namespace qitong::cli::platform {

#ifdef _WIN32
inline constexpr bool kPosix = false;
#else
inline constexpr bool kPosix = true;
#endif

// An ethers database (/etc/ethers and its NSS sources) names machines.
inline constexpr bool kEthers = kPosix;
// Packet sockets: frames of EtherType 0x0842, sent and received.
inline constexpr bool kFrames = kPosix;
// Arguments are the bytes typed; Windows hands them over as UTF-16, so
// there a TEXT argument is never code page 936 bytes.
inline constexpr bool kArgumentsAreBytes = kPosix;
// status's ICMP echo requests: ICMP or raw sockets on Linux, the IP
// Helper's echo on Windows; elsewhere only its TCP probe.
inline constexpr bool kIcmpEcho = true;
// Adapters may also be named by their index (Windows).
inline constexpr bool kInterfaceIndexes = !kPosix;

// Why frames cannot be had here at all, whoever asks.
inline constexpr std::string_view kWhyNoFrames =
    TrNoop("--raw needs a packet driver, which Windows does not have");

}  // namespace qitong::cli::platform

#endif  // QITONG_CLI_CORE_PLATFORM_H_
