/*
 * Judges whether a payload is a wake-on-LAN packet. It first looks anywhere for the six FF bytes
 * followed by sixteen identical 6-byte copies. If that pattern is found, its position and the
 * count of bytes after it make the packet well-formed or extra-bytes. If not, the first FF run is
 * examined to say, in a translated line, where the pattern breaks: malformed when the run exists,
 * not a wake packet when it does not. A `length` larger than the payload counts the missing bytes
 * as bytes after the copies.
 */
#include "cli/core/classify.h"

#include <algorithm>
#include <cstddef>

#include "cli/util/hex_dump.h"
#include "cli/util/translate.h"
#include "wake/wake_packet.h"

namespace qitong::cli {
namespace {

constexpr std::size_t kMacSize = 6;
constexpr std::size_t kCopies = kMacRepetitions;

// Sixteen copies of one shorter or longer unit: what the window sends for
// a text that is not six pieces (one byte per piece).
bool IsSixteenCopies(std::string_view body, std::size_t unit) {
  // Comparing each byte with the one a unit earlier proves that all copies match. For example,
  // unit 3 needs exactly 48 bytes, with byte 3 equal to byte 0, and so on.
  if (unit == 0 || body.size() != unit * kCopies) return false;
  for (std::size_t i = unit; i < body.size(); ++i) {
    if (body[i] != body[i - unit]) return false;
  }
  return true;
}

// Where six FF and sixteen copies of the six bytes after them first stand
// whole, as a card's scan finds them; npos when nowhere. Each candidate is
// checked over a fixed 102 bytes, so this stays linear.
std::size_t FindPattern(std::string_view payload) {
  constexpr std::size_t kPattern = kSyncStream.size() + kMacSize * kCopies;
  // The loop ends when fewer than a whole pattern's bytes remain, so the substr calls never run
  // short. Searching again from at + 1 tries every start in a longer FF run (seven FF, say).
  for (std::size_t at = payload.find(kSyncStream);
       at != std::string_view::npos && payload.size() - at >= kPattern;
       at = payload.find(kSyncStream, at + 1)) {
    const std::string_view body = payload.substr(at + kSyncStream.size());
    if (IsSixteenCopies(body.substr(0, kMacSize * kCopies), kMacSize)) {
      return at;
    }
  }
  return std::string_view::npos;
}

std::string BytesBeforeSync(std::size_t count) {
  return Format(TrN("{0} byte before the six FF bytes",
                    "{0} bytes before the six FF bytes", count),
                count);
}

// The whole pattern at `at`, with `before` and `after` bytes around it.
PacketClass Wakes(std::string_view payload, std::size_t at, std::size_t after) {
  PacketClass result;
  MacAddress mac{};
  std::copy_n(
      payload.begin() + static_cast<std::ptrdiff_t>(at + kSyncStream.size()),
      kMacSize, mac.begin());
  result.mac = mac;
  // Zero trailing bytes means no password; 4 or 6 is the size of a SecureOn password.
  const bool password_size = after == 0 || after == 4 || after == 6;
  if (at == 0 && password_size) {
    result.kind = PacketKind::kWellFormed;
    const std::string_view rest =
        payload.substr(kSyncStream.size() + kMacSize * kCopies);
    // The password is every byte after the 102 bytes of the pattern.
    result.password.assign(rest.begin(), rest.end());
    return result;
  }
  result.kind = PacketKind::kExtraBytes;
  if (at != 0) {
    result.problem = BytesBeforeSync(at);
  }
  if (!password_size) {
    // With no message about bytes before, the whole sentence is used; otherwise it is joined on
    // with "; then".
    result.problem +=
        result.problem.empty()
            ? Format(TrN("16 copies, then {0} byte after the copies, which a "
                         "card expecting a SecureOn password (4 or 6 bytes) "
                         "would not take as one",
                         "16 copies, then {0} bytes after the copies, which a "
                         "card expecting a SecureOn password (4 or 6 bytes) "
                         "would not take as one",
                         after),
                     after)
            : Format(TrN("; then {0} byte after the copies, which a card "
                         "expecting a SecureOn password (4 or 6 bytes) would "
                         "not take as one",
                         "; then {0} bytes after the copies, which a card "
                         "expecting a SecureOn password (4 or 6 bytes) would "
                         "not take as one",
                         after),
                     after);
  }
  return result;
}

}  // namespace

// kNotWake, and any value outside the listed ones, gives "not-wake".
std::string_view KindName(PacketKind kind) {
  switch (kind) {
    case PacketKind::kWellFormed:
      return "well-formed";
    case PacketKind::kExtraBytes:
      return "extra-bytes";
    case PacketKind::kMalformed:
      return "malformed";
    case PacketKind::kNotWake:
      break;
  }
  return "not-wake";
}

std::string FormatPassword(const std::vector<std::uint8_t>& password) {
  if (password.size() == 4) {
    return std::to_string(password[0]) + "." + std::to_string(password[1]) +
           "." + std::to_string(password[2]) + "." +
           std::to_string(password[3]);
  }
  return ColonHex(std::string_view(
      reinterpret_cast<const char*>(password.data()), password.size()));
}

PacketClass ClassifyPacket(std::string_view payload, std::size_t length) {
  // Keeps `length` at least the payload's size. A pattern found at `at` fits inside the payload,
  // so the count after it cannot go below zero: a pattern at 0 in 108 bytes leaves 6.
  length = std::max(length, payload.size());
  if (const std::size_t at = FindPattern(payload);
      at != std::string_view::npos) {
    return Wakes(payload, at,
                 length - at - kSyncStream.size() - kMacSize * kCopies);
  }
  PacketClass result;
  // No whole pattern exists, so the first FF run is diagnosed instead.
  const std::size_t sync = payload.find(kSyncStream);
  if (sync == std::string_view::npos) {
    result.problem = Tr("no six FF bytes: not a wake packet");
    return result;
  }
  result.kind = PacketKind::kMalformed;
  // Only the bytes before the run are reported; nothing after it is examined.
  if (sync != 0) {
    result.problem = BytesBeforeSync(sync);
    return result;
  }
  const std::string_view body = payload.substr(kSyncStream.size());
  if (body.empty()) {
    result.problem = Tr("nothing after the six FF bytes");
    return result;
  }
  // A unit of 6 is left to the copy count below. A 48-byte body gives unit 3 and passes the check;
  // a 50-byte body also gives unit 3 but fails, because 3 × 16 is not 50.
  if (body.size() != kMacSize * kCopies) {
    const std::size_t unit = body.size() / kCopies;
    if (unit != kMacSize && IsSixteenCopies(body, unit)) {
      result.problem =
          Format(TrN("16 copies of the {0} byte {1}, not of a 6-byte MAC "
                     "address",
                     "16 copies of the {0} bytes {1}, not of a 6-byte MAC "
                     "address",
                     unit),
                 unit, ColonHex(body.substr(0, unit)));
      return result;
    }
  }
  // Fewer than six bytes cannot hold even one MAC.
  if (body.size() < kMacSize) {
    result.problem =
        Format(TrN("only {0} byte after the six FF bytes, not a MAC address",
                   "only {0} bytes after the six FF bytes, not a MAC address",
                   body.size()),
               body.size());
    return result;
  }
  MacAddress mac{};
  std::copy_n(body.begin(), kMacSize, mac.begin());
  result.mac = mac;
  const std::string_view first = body.substr(0, kMacSize);
  // Counts how many copies from the start equal the first one, up to 16.
  std::size_t copies = 1;
  while (copies < kCopies && body.size() >= (copies + 1) * kMacSize &&
         body.substr(copies * kMacSize, kMacSize) == first) {
    ++copies;
  }
  const std::string_view rest = body.substr(copies * kMacSize);
  // For example, five equal copies followed by six different bytes reads "5 copies of 16 found;
  // copy 6 is …".
  if (copies < kCopies) {
    result.problem = Format(
        TrN("{0} copy of 16 found", "{0} copies of 16 found", copies), copies);
    if (rest.size() >= kMacSize) {
      result.problem += Format(Tr("; copy {0} is {1}"), copies + 1,
                               ColonHex(rest.substr(0, kMacSize)));
    } else if (!rest.empty()) {
      result.problem += Format(
          TrN(", then {0} stray byte", ", then {0} stray bytes", rest.size()),
          rest.size());
    }
    return result;
  }
  // Sixteen whole copies would have been found as the pattern.
  return result;
}

}  // namespace qitong::cli
