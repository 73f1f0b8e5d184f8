/*
 * Turns MAC text into the bytes of a wake packet. SplitMacText cuts the text at dashes, skipping
 * the byte that follows any byte at or above 0x80, and EvaluatePiece reads each piece as base 16
 * through doubles. HexTextToDecimalText prints that value in decimal, and DecimalTextToByte keeps
 * its low 8 bits. BuildWakePacket puts kSyncStream first, then kMacRepetitions copies of those
 * bytes. No input is refused, so "00-1A-ff" gives 0x00, 0x1A, 0xFF and the empty text gives
 * kSyncStream alone.
 */
#include "wake/wake_packet.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

namespace qitong {
namespace {

// INT64_MIN prints as -9223372036854775808, and since 2^63 is a multiple of 256, DecimalTextToByte
// turns that text into byte 0.
constexpr std::int64_t kSentinel = std::numeric_limits<std::int64_t>::min();
// 2^63 exactly, the first value past the int64 range [-2^63, 2^63).
constexpr double kTwoTo63 = 9223372036854775808.0;
// 16^k is finite as a double only up to k = 255.
constexpr std::size_t kLastFiniteWeight = 255;

constexpr bool IsLeadByte(unsigned char byte) { return byte >= 0x80; }

// Position in "0123456789ABCDEF" (ASCII letters in either case); every
// other byte, lead and trail bytes included, is "not found", i.e. -2.
constexpr std::array<signed char, 256> MakeDigitValues() {
  constexpr std::string_view kAlphabet = "0123456789ABCDEF";
  std::array<signed char, 256> values{};
  values.fill(-2);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    const auto upper = static_cast<unsigned char>(kAlphabet[i]);
    values[upper] = static_cast<signed char>(i);
    // Lowercase letters get their uppercase forms' values, so 'f' and 'F' are both 15.
    if (upper >= 'A') values[upper + ('a' - 'A')] = static_cast<signed char>(i);
  }
  return values;
}
constexpr std::array<signed char, 256> kDigitValues = MakeDigitValues();

// 16^k for k = 0..255; all exact powers of two.
constexpr std::array<double, kLastFiniteWeight + 1> MakeWeights() {
  std::array<double, kLastFiniteWeight + 1> weights{};
  weights[0] = 1.0;
  for (std::size_t k = 1; k < weights.size(); ++k) {
    weights[k] = weights[k - 1] * 16.0;
  }
  return weights;
}
constexpr std::array<double, kLastFiniteWeight + 1> kWeights = MakeWeights();

// Truncates toward zero; NaN, infinities and everything outside the int64
// range become the sentinel. A plain cast would be undefined there.
std::int64_t TruncateToInt64(double value) {
  // Written as a negated range test so that NaN, for which every comparison is false, also gives
  // the sentinel.
  if (!(value >= -kTwoTo63 && value < kTwoTo63)) return kSentinel;
  return static_cast<std::int64_t>(value);
}

std::int64_t EvaluatePiece(std::string_view piece) {
  const std::size_t n = piece.size();
  std::int64_t running = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // A byte outside the alphabet counts as digit -2, so "1G" gives 1*16 + (-2)*1 = 14.
    const double digit = kDigitValues[static_cast<unsigned char>(piece[i])];
    const std::size_t k = n - 1 - i;
    // Past 16^255 the weight is infinite, so the term is infinite, or NaN for a 0 digit, and the
    // sum truncates to the sentinel.
    const double weight = k <= kLastFiniteWeight
                              ? kWeights[k]
                              : std::numeric_limits<double>::infinity();
    // Two roundings, product then sum; the build forbids fusing them.
    const double term = digit * weight;
    const double sum = term + static_cast<double>(running);
    // Truncating after every digit keeps running inside int64; "10000000000000000" already has a
    // first term of 2^64 and becomes the sentinel.
    running = TruncateToInt64(sum);
  }
  return running;
}

void AppendPieceBytes(std::string_view mac_text, std::string& out) {
  const std::vector<std::string_view> pieces = SplitMacText(mac_text);
  out.reserve(out.size() + pieces.size());
  for (std::string_view piece : pieces) {
    // Each piece goes through decimal text and back, so its byte is its value mod 256.
    out.push_back(
        static_cast<char>(DecimalTextToByte(HexTextToDecimalText(piece))));
  }
}

}  // namespace

std::vector<std::string_view> SplitMacText(std::string_view mac_text) {
  std::vector<std::string_view> pieces;
  // An upper bound: dashes that trail a lead byte do not cut.
  pieces.reserve(static_cast<std::size_t>(
                     std::count(mac_text.begin(), mac_text.end(), '-')) +
                 1);
  const std::size_t length = mac_text.size();
  std::size_t start = 0;
  std::size_t scan = 0;
  while (scan < length) {
    const auto byte = static_cast<unsigned char>(mac_text[scan]);
    if (byte == '-') {
      pieces.push_back(mac_text.substr(start, scan - start));
      ++scan;
      start = scan;
    } else if (IsLeadByte(byte)) {
      // A lead byte as the last byte has no trail byte; the scan stops and that byte stays in the
      // final piece.
      if (scan + 1 == length) break;
      scan += 2;
    } else {
      ++scan;
    }
  }
  // A trailing dash adds no empty piece, but a leading or doubled dash does, and an empty piece is
  // worth 0: "-5" gives 0x00 then 0x05.
  if (start < length) pieces.push_back(mac_text.substr(start));
  return pieces;
}

std::string HexTextToDecimalText(std::string_view piece) {
  // 24 chars hold any int64 in decimal; the longest, INT64_MIN, takes 20.
  std::array<char, 24> buffer{};
  const auto result = std::to_chars(
      buffer.data(), buffer.data() + buffer.size(), EvaluatePiece(piece));
  return std::string(buffer.data(), result.ptr);
}

std::uint8_t DecimalTextToByte(std::string_view text) {
  std::size_t pos = 0;
  auto is_space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
           c == '\r';
  };
  while (pos < text.size() && is_space(text[pos])) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  std::uint32_t value = 0;
  // Digits build up in 32 bits and may wrap, but 256 divides 2^32, so the low byte is still the
  // decimal value mod 256: "300" gives 44.
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    value = value * 10U + static_cast<std::uint32_t>(text[pos] - '0');
    ++pos;
  }
  // Unsigned negation: "-2" gives 2^32 - 2, whose low byte is 254.
  if (negative) value = 0U - value;
  return static_cast<std::uint8_t>(value & 0xFFU);
}

std::string MacBytes(std::string_view mac_text) {
  std::string bytes;
  AppendPieceBytes(mac_text, bytes);
  return bytes;
}

std::string BuildWakePacket(std::string_view mac_text) {
  const std::string mac_bytes = MacBytes(mac_text);
  std::string packet;
  // Reserved once for the sync stream and every copy, so the appends below do not reallocate.
  packet.reserve(kSyncStream.size() + kMacRepetitions * mac_bytes.size());
  packet.append(kSyncStream);
  for (int copy = 0; copy < kMacRepetitions; ++copy) packet.append(mac_bytes);
  return packet;
}

}  // namespace qitong
