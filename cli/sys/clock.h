// The monotonic clock and a pause. One implementation per platform:
// clock_posix.cc, clock_win32.cc.
#ifndef QITONG_CLI_SYS_CLOCK_H_
#define QITONG_CLI_SYS_CLOCK_H_

#include <cstdint>

namespace qitong::cli::sys {

// Monotonic milliseconds, and microseconds for round-trip times; a pause.
std::int64_t NowMs();
std::int64_t NowUs();
void SleepMs(std::int64_t ms);

}  // namespace qitong::cli::sys

#endif  // QITONG_CLI_SYS_CLOCK_H_
