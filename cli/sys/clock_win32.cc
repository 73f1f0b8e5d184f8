/*
 * Gives milliseconds from GetTickCount64, microseconds from the performance counter, and a
 * millisecond Sleep.
 */
#include <windows.h>

#include "cli/sys/clock.h"

namespace qitong::cli::sys {

std::int64_t NowMs() { return static_cast<std::int64_t>(::GetTickCount64()); }

std::int64_t NowUs() {
  LARGE_INTEGER count{};
  LARGE_INTEGER frequency{};
  ::QueryPerformanceCounter(&count);
  ::QueryPerformanceFrequency(&frequency);
  const std::int64_t ticks = count.QuadPart;
  const std::int64_t hz = frequency.QuadPart;
  // Dividing first keeps ticks * 1000000 from overflowing: hz 10,000,000 and ticks 25,000,003 give
  // 2,000,000 + 500,000 = 2,500,000.
  return ticks / hz * 1000000 + ticks % hz * 1000000 / hz;
}

void SleepMs(std::int64_t ms) {
  if (ms > 0) ::Sleep(static_cast<DWORD>(ms));
}

}  // namespace qitong::cli::sys
