/*
 * Reads CLOCK_MONOTONIC as whole milliseconds or microseconds, truncating the nanoseconds, and
 * sleeps through signal interruptions.
 */
#include <time.h>

#include <cerrno>

#include "cli/sys/clock.h"

namespace qitong::cli::sys {

std::int64_t NowMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  // With tv_sec 5 and tv_nsec 2,999,999 this gives 5002 ms.
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

std::int64_t NowUs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

void SleepMs(std::int64_t ms) {
  if (ms <= 0) return;
  timespec pause{};
  pause.tv_sec = static_cast<time_t>(ms / 1000);
  pause.tv_nsec = static_cast<decltype(pause.tv_nsec)>(ms % 1000 * 1000000);
  // nanosleep writes the time still left back into pause, so each retry after EINTR sleeps only
  // the remainder.
  while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

}  // namespace qitong::cli::sys
