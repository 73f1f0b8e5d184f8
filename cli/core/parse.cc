/*
 * Reads command-line inputs strictly and turns outside text into something safe to print. ParseMac
 * picks exactly one reader by which single separator kind is present, and ParsePassword reuses
 * ParseIpv4 and ParseMac. ParsePort and ParseHostPort build on ParseInteger, and IsHostName checks
 * labels after Split. A failure returns a Result error whose message quotes the input through
 * Quoted and Escaped.
 */
#include "cli/core/parse.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "cli/core/ipv4.h"
#include "cli/util/hex_dump.h"
#include "cli/util/translate.h"
#include "wake/utf8_sequence.h"

namespace qitong::cli {
namespace {

// Returns -1 for any byte that is not a hex digit, and every caller treats that as a rejection.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Six groups of one or two hex digits; no allocation, since files of
// thousands of targets come through here.
std::optional<MacAddress> ParseGroups(std::string_view text, char separator) {
  MacAddress mac{};
  std::size_t group = 0;
  int digits = 0;
  int value = 0;
  for (const char c : text) {
    if (c == separator) {
      // An empty group such as "00::11", or a sixth separator, fails here before anything is
      // written past mac[5].
      if (digits == 0 || group == 5) return std::nullopt;
      mac[group++] = static_cast<std::uint8_t>(value);
      digits = 0;
      value = 0;
      continue;
    }
    const int digit = HexValue(c);
    // A third digit in a group fails, so value never exceeds 0xFF.
    if (digit < 0 || ++digits > 2) return std::nullopt;
    value = value * 16 + digit;
  }
  // The last group has no separator after it, so it is stored here; fewer than five separators, or
  // a trailing one, fails. "0:1:2:3:4:5" gives 00 01 02 03 04 05.
  if (group != 5 || digits == 0) return std::nullopt;
  mac[5] = static_cast<std::uint8_t>(value);
  return mac;
}

// Hex digits only, `2 * count` of them, into `count` bytes.
bool PutDigits(std::string_view digits, std::uint8_t* out) {
  // Reads digits in pairs; the callers pass only 4 or 12 digits, so every digit falls in a pair.
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
    const int high = HexValue(digits[i]);
    const int low = HexValue(digits[i + 1]);
    if (high < 0 || low < 0) return false;
    out[i / 2] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return true;
}

std::optional<MacAddress> ParseDotted(std::string_view text) {
  // The text must be exactly "xxxx.xxxx.xxxx" with dots at 4 and 9, and each 4-digit group fills
  // two bytes: "0011.2233.4455" gives 00 11 22 33 44 55.
  if (text.size() != 14 || text[4] != '.' || text[9] != '.') {
    return std::nullopt;
  }
  MacAddress mac{};
  for (std::size_t i = 0; i < 3; ++i) {
    if (!PutDigits(text.substr(5 * i, 4), mac.data() + 2 * i)) {
      return std::nullopt;
    }
  }
  return mac;
}

// Empty parts are kept: "a..b" gives "a", "" and "b", and "" gives one empty part, so IsHostName
// sees an empty label and refuses it.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

}  // namespace

std::string Escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      if (byte < 0x20 || byte == 0x7F) {
        AppendByteEscape(out, byte);
      } else {
        out += text[i];
      }
      ++i;
      continue;
    }
    // For a byte at or above 0x80, a length of 1 is taken to mean it starts no well-formed
    // sequence; that byte alone is escaped and the scan goes on at the next byte.
    const std::size_t length = Utf8SequenceLength(text.substr(i));
    // C2 80 to C2 9F: the C1 controls, which terminals obey too.
    const bool c1 = length == 2 && byte == 0xC2 &&
                    static_cast<unsigned char>(text[i + 1]) < 0xA0;
    // C1 controls are escaped byte by byte, so C2 85 becomes two escapes instead of reaching the
    // terminal.
    if (length == 1 || c1) {
      for (std::size_t j = i; j < i + length; ++j) {
        AppendByteEscape(out, static_cast<unsigned char>(text[j]));
      }
    } else {
      out.append(text.substr(i, length));
    }
    i += length;
  }
  return out;
}

std::string Quoted(std::string_view text) { return "'" + Escaped(text) + "'"; }

std::optional<MacAddress> ParseMac(std::string_view text) {
  const bool colons = text.find(':') != std::string_view::npos;
  const bool dashes = text.find('-') != std::string_view::npos;
  const bool dots = text.find('.') != std::string_view::npos;
  // Mixed separators, as in "00:11-22", fail at once. With no separator at all, the text must be
  // twelve hex digits.
  if (colons + dashes + dots > 1) return std::nullopt;
  if (colons) return ParseGroups(text, ':');
  if (dashes) return ParseGroups(text, '-');
  if (dots) return ParseDotted(text);
  MacAddress mac{};
  if (text.size() != 12 || !PutDigits(text, mac.data())) return std::nullopt;
  return mac;
}

std::string FormatMac(const MacAddress& mac) {
  return ColonHex(
      std::string_view(reinterpret_cast<const char*>(mac.data()), mac.size()));
}

Result<std::vector<std::uint8_t>> ParsePassword(std::string_view text,
                                                std::string_view what) {
  if (const std::optional<std::uint32_t> dotted = ParseIpv4(text)) {
    return std::vector<std::uint8_t>{static_cast<std::uint8_t>(*dotted >> 24),
                                     static_cast<std::uint8_t>(*dotted >> 16),
                                     static_cast<std::uint8_t>(*dotted >> 8),
                                     static_cast<std::uint8_t>(*dotted)};
  }
  if (const std::optional<MacAddress> six = ParseMac(text)) {
    return std::vector<std::uint8_t>(six->begin(), six->end());
  }
  // The value is never shown: it is a secret, and a log that masks it
  // would miss it when it is not what was given (a file's newline).
  return Fail(Format(Tr("{0}: the password is neither 4 bytes in dotted "
                        "decimal (1.2.3.4) nor 6 bytes in hex ({1}); it is "
                        "not shown"),
                     what, MacForms()));
}

Result<std::int64_t> ParseInteger(std::string_view text, std::string_view what,
                                  std::int64_t min, std::int64_t max) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  // On its own, from_chars accepts a leading '-' and stops at the first non-digit. The digits-only
  // check and ptr == end refuse signs, blanks and trailing text.
  const bool digits_only =
      !text.empty() && text.find_first_not_of("0123456789") == text.npos;
  const auto [ptr, error] = std::from_chars(text.data(), end, value);
  // An out-of-range result from from_chars is kept apart from a malformed number, so twenty nines
  // reports "out of range" rather than "not a number".
  if (!digits_only || ptr != end ||
      (error != std::errc{} && error != std::errc::result_out_of_range)) {
    return Fail(Format(Tr("{0} {1} is not a number ({2} to {3})"), what,
                       Quoted(text), min, max));
  }
  if (error == std::errc::result_out_of_range || value < min || value > max) {
    // The text is not Quoted here because it is known to be digits only.
    return Fail(Format(Tr("{0} {1} is out of range ({2} to {3})"), what, text,
                       min, max));
  }
  return value;
}

Result<std::uint16_t> ParsePort(std::string_view text, std::string_view what) {
  const Result<std::int64_t> port = ParseInteger(text, what, 1, 65535);
  if (!port) return Fail(port.error());
  // The 1 to 65535 bound checked above makes this narrowing cast exact.
  return static_cast<std::uint16_t>(*port);
}

bool IsAscii(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) {
    return static_cast<unsigned char>(c) >= 0x80;
  });
}

bool IsHostName(std::string_view text) {
  // An internationalized name's labels are UTF-8, up to four bytes a
  // letter; the resolver's xn-- form of it must then fit the usual limits.
  const bool international = !IsAscii(text);
  // For non-ASCII text the limits grow fourfold, since a letter may take four UTF-8 bytes: 252
  // bytes per label and 1012 in all.
  const std::size_t max_label = international ? 4 * 63 : 63;
  if (text.empty() || text.size() > (international ? 4 * 253 : 253)) {
    return false;
  }
  for (const std::string_view label : Split(text, '.')) {
    if (label.empty() || label.size() > max_label) return false;
    // A hyphen may not start or end a label, whatever the script.
    if (label.front() == '-' || label.back() == '-') return false;
    for (std::size_t i = 0; i < label.size();) {
      const char c = label[i];
      if (static_cast<unsigned char>(c) >= 0x80) {
        const std::size_t length = Utf8SequenceLength(label.substr(i));
        if (length == 1) return false;  // not UTF-8
        i += length;
        continue;
      }
      const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                      (c >= '0' && c <= '9') || c == '-';
      if (!ok) return false;
      ++i;
    }
  }
  // An all-numeric last label is a mistyped address, which the resolver
  // would otherwise read as inet_aton's short forms ("1.2.3").
  const std::string_view last = text.substr(text.rfind('.') + 1);
  // With no dot, rfind gives npos and npos + 1 wraps to 0, so the whole name is the last label.
  // "1.2.3" is refused, while "host1" and "a.b9x" pass.
  return last.find_first_not_of("0123456789") != std::string_view::npos;
}

Result<HostPort> ParseHostPort(std::string_view text, std::string_view what) {
  HostPort result;
  std::string_view host = text;
  // The last colon splits off the port, so "a:b:9" leaves host "a:b", which then fails. Text with
  // no colon leaves port empty.
  const std::size_t colon = text.rfind(':');
  if (colon != std::string_view::npos) {
    host = text.substr(0, colon);
    const Result<std::uint16_t> port =
        ParsePort(text.substr(colon + 1), Format(Tr("{0} port"), what));
    if (!port) return Fail(port.error());
    result.port = *port;
  }
  if (!ParseIpv4(host) && !IsHostName(host)) {
    return Fail(Format(Tr("{0} {1} is not an IPv4 address or host name, with "
                          "an optional :PORT"),
                       what, Quoted(text)));
  }
  result.host = std::string(host);
  return result;
}

}  // namespace qitong::cli
