/*
 * Computes SipHash-2-4 of a message under a 16-byte key. The key's two halves, mixed with four
 * fixed constants, seed four 64-bit state words. Each whole 8-byte block is mixed in with two
 * rounds, and a last block carries the leftover bytes and the length. Four more rounds follow, and
 * the four words are XORed into the result.
 */
#include "cli/core/siphash.h"

#include <cstddef>

namespace qitong::cli {
namespace {

std::uint64_t Rotate(std::uint64_t x, int bits) {
  return (x << bits) | (x >> (64 - bits));
}

// Assembles from bytes[7] down to bytes[0], so bytes[0] lands in the low byte whatever the
// machine's own byte order.
std::uint64_t Little64(const std::uint8_t* bytes) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

struct State {
  std::uint64_t v0, v1, v2, v3;

  void Round() {
    v0 += v1;
    v1 = Rotate(v1, 13);
    v1 ^= v0;
    v0 = Rotate(v0, 32);
    v2 += v3;
    v3 = Rotate(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = Rotate(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = Rotate(v1, 17);
    v1 ^= v2;
    v2 = Rotate(v2, 32);
  }

  // Two rounds for each message word and four at the end are the 2 and 4 of SipHash-2-4.
  void Compress(std::uint64_t m) {
    v3 ^= m;
    Round();
    Round();
    v0 ^= m;
  }
};

}  // namespace

std::uint64_t SipHash24(const SipKey& key, std::string_view message) {
  const std::uint64_t k0 = Little64(key.data());
  const std::uint64_t k1 = Little64(key.data() + 8);
  State s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL,
          k0 ^ 0x6c7967656e657261ULL, k1 ^ 0x7465646279746573ULL};
  const std::size_t whole = message.size() / 8 * 8;
  std::uint8_t block[8];
  for (std::size_t at = 0; at < whole; at += 8) {
    for (std::size_t i = 0; i < 8; ++i) {
      block[i] = static_cast<std::uint8_t>(message[at + i]);
    }
    s.Compress(Little64(block));
  }
  // The last block: the bytes left, zeros, and the length's low byte.
  for (std::size_t i = 0; i < 8; ++i) {
    block[i] = whole + i < message.size()
                   ? static_cast<std::uint8_t>(message[whole + i])
                   : 0;
  }
  // For an 11-byte message, whole is 8 and the last block holds bytes 8 to 10, four zeros, and 11
  // in block[7]. An 8-byte message still gets this block: seven zeros and 8.
  block[7] = static_cast<std::uint8_t>(message.size() & 0xFF);
  s.Compress(Little64(block));
  // Marks the start of finalisation, so the last message word cannot be mistaken for more input.
  s.v2 ^= 0xFF;
  for (int i = 0; i < 4; ++i) s.Round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace qitong::cli
