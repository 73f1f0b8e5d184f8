// Small helpers the core's table tests share.
#ifndef QITONG_TESTS_CLI_TEST_SUPPORT_H_
#define QITONG_TESTS_CLI_TEST_SUPPORT_H_

#include <cstdint>

#include "cli/core/ipv4.h"

namespace qitong::cli {

// An address the test writes as text; a typo fails loudly at once.
inline std::uint32_t Ip(const char* text) { return ParseIpv4(text).value(); }

}  // namespace qitong::cli

#endif  // QITONG_TESTS_CLI_TEST_SUPPORT_H_
