// SipHash-2-4 (Aumasson and Bernstein, 2012): a keyed hash of a short
// message, 64 bits, that nobody without the 128-bit key can compute or
// predict. Tokens in packets that others may see and forge are made with
// it. Written here because no library for it builds for every platform
// this program runs on.
#ifndef QITONG_CLI_CORE_SIPHASH_H_
#define QITONG_CLI_CORE_SIPHASH_H_

#include <array>
#include <cstdint>
#include <string_view>

namespace qitong::cli {

using SipKey = std::array<std::uint8_t, 16>;

// The 64-bit output, read as the reference implementation's eight bytes
// in little-endian order.
std::uint64_t SipHash24(const SipKey& key, std::string_view message);

}  // namespace qitong::cli

#endif  // QITONG_CLI_CORE_SIPHASH_H_
