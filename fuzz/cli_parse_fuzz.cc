// The strict readers of qitong-wol never crash, and what they accept reads
// back the same: a MAC through its printed form, a file line by line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cli/core/explain.h"
#include "cli/core/ipv4.h"
#include "cli/core/packets.h"
#include "cli/core/parse.h"
#include "cli/core/targets.h"
#include "fuzz/fuzz_input.h"

using qitong::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace qitong::cli;
  const std::string_view input = qitong::fuzz::AsText(data, size);

  // A parsed MAC prints and parses back to itself, makes a 102-byte packet (6 + 16 × 6), and reads
  // as the same MAC when taken as a one-line target.
  if (const auto mac = ParseMac(input)) {
    Check(ParseMac(FormatMac(*mac)) == mac);
    Check(MagicPacket(*mac, {}).size() == 102);
    Check(ReadTarget(input)->mac == mac);
  }
  if (const auto password = ParsePassword(input)) {
    Check(password->size() == 4 || password->size() == 6);
  } else {
    Check(!password.error().empty());
  }
  // Every destination accepted has a host that is an IPv4 address or a host name.
  if (const auto destination = ParseHostPort(input, "--to")) {
    Check(ParseIpv4(destination->host) || IsHostName(destination->host));
  }

  const TargetList list = ReadTargetFile(input, "f");
  // The line count is the number of newlines plus one, so text without any is one line; each line
  // yields at most one target or one error.
  std::size_t lines = 1;
  for (const char c : input) lines += c == '\n';
  Check(list.targets.size() + list.errors.size() <= lines);
  for (const Target& target : list.targets) {
    // Each target and each error names where it came from, starting with "f:", and no error spans
    // two lines.
    Check(Origin(list, target).starts_with("f:") && target.position <= lines);
    Check(target.mac.has_value() || IsHostName(target.host));
  }
  for (const std::string& error : list.errors) {
    Check(error.starts_with("f:") && error.find('\n') == std::string::npos);
  }

  // A text that looks like a mistyped MAC gets a suggestion from Explain, unless it is in the form
  // IsWindowForm accepts.
  if (const auto mac = ProbableMac(input)) {
    Check(Explain(input).find("probably meant") != std::string::npos ||
          IsWindowForm(input));
  }
  return 0;
}
