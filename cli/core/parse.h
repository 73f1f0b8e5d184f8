// The strict readers of the command line's inputs: MAC addresses, SecureOn
// passwords, numbers and destinations. Unlike the window's builder they
// refuse anything they cannot read exactly, with a message that names the
// input and says what would be accepted.
#ifndef QITONG_CLI_CORE_PARSE_H_
#define QITONG_CLI_CORE_PARSE_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/util/problems.h"
#include "cli/util/result.h"
#include "cli/util/translate.h"

namespace qitong::cli {

using MacAddress = std::array<std::uint8_t, 6>;

// The forms, in English; MacForms() in the user's language.
inline constexpr std::string_view kMacForms = TrNoop(
    "00:11:22:33:44:55, 00-11-22-33-44-55, 0011.2233.4455 or 001122334455");
inline const char* MacForms() { return Tr(kMacForms.data()); }

// Six groups of one or two hex digits joined by ":" or by "-" (one kind
// throughout; ether_ntoa drops leading zeros), three groups of four joined
// by ".", or twelve digits. Any case; nothing around it, no blanks.
std::optional<MacAddress> ParseMac(std::string_view text);

// "00:11:22:33:44:55", the form messages and dumps show.
std::string FormatMac(const MacAddress& mac);

// SecureOn: four bytes as a dotted decimal "192.0.2.7", or six bytes in any
// of the MAC forms. The bytes that follow the sixteen copies. `what` names
// where it came from in the message, which never shows the text itself.
Result<std::vector<std::uint8_t>> ParsePassword(
    std::string_view text, std::string_view what = "--password");

// A decimal integer in [min, max]; `what` names it in the message, e.g.
// "--port". No sign, no blanks, no silent replacement of a bad value.
Result<std::int64_t> ParseInteger(std::string_view text, std::string_view what,
                                  std::int64_t min, std::int64_t max);

// Text from outside (input, the network, other processes) made safe for a
// terminal: control bytes (C0, DEL, and C1 in UTF-8) and bytes that are not
// well-formed UTF-8 as \xNN; letters beyond ASCII kept. Every outside
// string in text output goes through it; JSON escapes on its own.
std::string Escaped(std::string_view text);

// 'text' in single quotes, Escaped: how messages name input.
std::string Quoted(std::string_view text);

// A UDP port, 1 to 65535.
Result<std::uint16_t> ParsePort(std::string_view text, std::string_view what);

// Every byte below 0x80; else the text has letters beyond ASCII (UTF-8).
bool IsAscii(std::string_view text);

// Letters, digits, "-" and "." in labels of 1 to 63, 253 at most, the last
// one not all digits, as a host name (RFC 1123) may be; letters beyond
// ASCII in UTF-8, as in an internationalized name. Says nothing about
// whether it resolves.
bool IsHostName(std::string_view text);

// HOST[:PORT] where HOST is an IPv4 address or a host name.
struct HostPort {
  std::string host;
  std::optional<std::uint16_t> port;
};
Result<HostPort> ParseHostPort(std::string_view text, std::string_view what);

// An option's number in [min, max], or nothing with its problem kept.
inline std::optional<std::int64_t> Number(const std::string& text,
                                          const char* what, std::int64_t min,
                                          std::int64_t max,
                                          Problems& problems) {
  return ValueOrProblem(ParseInteger(text, what, min, max), problems);
}

}  // namespace qitong::cli

#endif  // QITONG_CLI_CORE_PARSE_H_
