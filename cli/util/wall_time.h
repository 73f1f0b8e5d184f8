// Wall-clock times as the reports write them.
#ifndef QITONG_CLI_UTIL_WALL_TIME_H_
#define QITONG_CLI_UTIL_WALL_TIME_H_

#include <cstdint>
#include <string>

namespace qitong::cli {

// Milliseconds since 1970, UTC, now: when something was heard.
std::int64_t WallMs();

// "2026-12-16T12:47:00.355Z" for milliseconds since 1970, UTC.
std::string FormatTime(std::int64_t wall_ms);

}  // namespace qitong::cli

#endif  // QITONG_CLI_UTIL_WALL_TIME_H_
