// Secrets from the system's random source: getrandom on Linux,
// BCryptGenRandom on Windows. One implementation per platform:
// random_posix.cc, random_win32.cc.
#ifndef QITONG_CLI_SYS_RANDOM_H_
#define QITONG_CLI_SYS_RANDOM_H_

#include "cli/core/siphash.h"
#include "cli/util/result.h"

namespace qitong::cli::sys {

// A fresh 128-bit key, or why the system would not give one.
Result<SipKey> RandomKey();

}  // namespace qitong::cli::sys

#endif  // QITONG_CLI_SYS_RANDOM_H_
