// Wall-clock times as listen's lines write them.
#include <gtest/gtest.h>

#include "cli/util/wall_time.h"

namespace qitong::cli {
namespace {

TEST(WallTimeTest, MillisecondsSince1970InUtc) {
  EXPECT_EQ(FormatTime(0), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(FormatTime(1797424020355), "2026-12-16T12:27:00.355Z");
  EXPECT_EQ(FormatTime(951782400999), "2000-02-29T00:00:00.999Z");
}

}  // namespace
}  // namespace qitong::cli
