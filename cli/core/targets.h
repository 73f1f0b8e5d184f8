// Targets of `send`: as arguments, or as lines of a file in the style of
// ethers(5), each with an optional destination of its own.
#ifndef QITONG_CLI_CORE_TARGETS_H_
#define QITONG_CLI_CORE_TARGETS_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/core/parse.h"
#include "cli/util/result.h"

namespace qitong::cli {

// A list of targets is a few MB at most; anything larger is refused
// rather than read, so that a wrong file or a device cannot use up memory.
inline constexpr std::size_t kMaxTargetFileBytes = std::size_t{64} << 20;
// A file's errors are shown up to here, then counted in one more line.
inline constexpr std::size_t kMaxFileErrorsShown = 20;

// A target file's text as read with kMaxTargetFileBytes (at most one byte
// more), or why it is none: the read's own error, or that it is too large.
// `shown_name` is the file as the user knows it.
Result<std::string> TargetFileText(Result<std::string> read,
                                   std::string_view shown_name);

// Small on purpose: a file may hold tens of thousands of them.
struct Target {
  // Written as a MAC; otherwise `host` is the name to look up in the
  // ethers database.
  std::optional<MacAddress> mac;
  std::string host;
  // The argument's number or the file's line, from 1.
  std::size_t position = 0;
  // From a file line: its ethers name (a label only) and its destination.
  std::string name;
  std::optional<HostPort> destination;
};

struct TargetList {
  // The file's name as messages give it; empty for arguments.
  std::string source;
  std::vector<Target> targets;
  // One line each, ready to print; empty when everything was read.
  std::vector<std::string> errors;
};

// Where a target came from, for messages: "argument 2" or "FILE:LINE".
std::string Origin(const TargetList& list, const Target& target);

// A MAC in one of the accepted forms, or else a host name (looked up
// later); anything else is an error naming `text` and the accepted forms.
Result<Target> ReadTarget(std::string_view text);

// The arguments, numbered from 1 in the messages.
TargetList ReadTargetArguments(const std::vector<std::string>& arguments);

// One target per line: "MAC [NAME] [DESTINATION]" (an ethers(5) line with
// an optional destination) or "HOST [DESTINATION]". Blank lines and
// everything from a "#" that starts a word are ignored. DESTINATION is an
// IPv4 address with an optional ":PORT", or HOST:PORT; a bare name after a
// MAC is its ethers name. Errors read "FILE:LINE: ...". A UTF-8 BOM is
// skipped; UTF-16 text is refused with one line.
// kAddressHosts also reads "ADDRESS" as a line's HOST: status probes
// addresses, send cannot wake one without its MAC.
enum class FileHosts { kNamesOnly, kAddressHosts };
TargetList ReadTargetFile(std::string_view contents, std::string_view file_name,
                          FileHosts hosts = FileHosts::kNamesOnly);

}  // namespace qitong::cli

#endif  // QITONG_CLI_CORE_TARGETS_H_
