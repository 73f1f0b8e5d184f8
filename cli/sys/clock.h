// The monotonic clock and a pause. One implementation per platform:
// clock_posix.cc, clock_win32.cc.
#ifndef QITONG_CLI_SYS_CLOCK_H_
#define QITONG_CLI_SYS_CLOCK_H_

#include <algorithm>
#include <cstdint>

namespace qitong::cli::sys {

// Monotonic milliseconds, and microseconds for round-trip times; a pause.
std::int64_t NowMs();
std::int64_t NowUs();
void SleepMs(std::int64_t ms);

// The microseconds left until `until_us` (NowUs's clock), 0 once it has
// passed: a wait that must end on time to the microsecond (scan's pace).
inline std::int64_t UsUntil(std::int64_t until_us) {
  return std::max<std::int64_t>(until_us - NowUs(), 0);
}

// The milliseconds a poll waits to reach `until_us` (NowUs's clock):
// rounded up, so that it never wakes before the deadline; 0 once it has
// passed; at most a minute, as the callers wait again after it.
inline int MsUntil(std::int64_t until_us) {
  const std::int64_t left = UsUntil(until_us);
  return static_cast<int>(std::min<std::int64_t>((left + 999) / 1000, 60'000));
}

}  // namespace qitong::cli::sys

#endif  // QITONG_CLI_SYS_CLOCK_H_
