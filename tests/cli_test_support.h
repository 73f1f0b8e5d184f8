// Small helpers the core's table tests share.
#ifndef QITONG_TESTS_CLI_TEST_SUPPORT_H_
#define QITONG_TESTS_CLI_TEST_SUPPORT_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "cli/core/ipv4.h"

namespace qitong::cli {

// An address the test writes as text; a typo fails loudly at once.
inline std::uint32_t Ip(const char* text) { return ParseIpv4(text).value(); }

// A change a table's case makes to the options, or the facts, it starts
// from.
template <typename Options>
using ChangeOf = std::function<void(Options&)>;

// A case of a plan's refusals: what it shows, its change to the options,
// and the problem the plan reports (each table says which part of the
// plan's problems it compares).
template <typename Options>
struct Refusal {
  const char* what;
  ChangeOf<Options> change;
  std::string problem;
};

// What every reader of a password says of one it cannot read, after
// naming where it came from (an option, a file): never the password.
inline std::string NotAPassword(std::string_view from) {
  return std::string(from) +
         ": the password is neither 4 bytes in dotted decimal (1.2.3.4) nor "
         "6 bytes in hex (00:11:22:33:44:55, 00-11-22-33-44-55, "
         "0011.2233.4455 or 001122334455); it is not shown";
}

}  // namespace qitong::cli

#endif  // QITONG_TESTS_CLI_TEST_SUPPORT_H_
