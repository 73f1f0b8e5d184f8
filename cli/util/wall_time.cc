/*
 * Reads the system clock as milliseconds since 1970, and writes such a count back as UTC in ISO
 * 8601 form, with milliseconds and a trailing Z.
 */
#include "cli/util/wall_time.h"

#include <chrono>
#include <cstdio>

namespace qitong::cli {

std::int64_t WallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string FormatTime(std::int64_t wall_ms) {
  using std::chrono::milliseconds;
  const std::chrono::sys_time<milliseconds> time{milliseconds(wall_ms)};
  // Flooring, not truncating, keeps the time of day within [0, 24h) for times before 1970: -1
  // gives 1969-12-31T23:59:59.999Z.
  const auto day = std::chrono::floor<std::chrono::days>(time);
  const std::chrono::year_month_day date(day);
  const std::chrono::hh_mm_ss clock(time - day);
  char text[40];
  static_cast<void>(std::snprintf(
      text, sizeof(text), "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ",
      static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
      static_cast<unsigned>(date.day()),
      static_cast<int>(clock.hours().count()),
      static_cast<int>(clock.minutes().count()),
      static_cast<int>(clock.seconds().count()),
      static_cast<int>(clock.subseconds().count())));
  return text;
}

}  // namespace qitong::cli
