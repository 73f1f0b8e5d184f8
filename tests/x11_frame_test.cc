// The frame the window manager reports, as the window takes it. Any X
// client may set _NET_FRAME_EXTENTS, so it may hold any four numbers.
#include "shell/x11_frame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace qitong {
namespace {

TEST(FrameExtentsFromPropertyTest, TakesOnlyAFrameTheWindowFitsIn) {
  constexpr QSize kOuter(427, 105);
  constexpr std::uint32_t kHalf = 0x80000000;  // 2^31, past int
  const struct {
    const char* name;
    std::vector<std::uint32_t> values;
    bool taken;
  } cases[] = {
      {"a title bar and borders", {1, 1, 23, 1}, true},
      {"no frame", {0, 0, 0, 0}, true},
      {"one pixel of client left", {213, 213, 52, 52}, true},
      {"no width left", {213, 214, 0, 0}, false},
      {"no height left", {0, 0, 100, 5}, false},
      {"three numbers", {1, 1, 23}, false},
      {"2^31 on the left", {kHalf, 0, 0, 0}, false},
      {"2^31 at the top", {0, 0, kHalf, 0}, false},
      {"sums that wrap in 32 bits", {kHalf, kHalf, kHalf, kHalf}, false},
      {"all ones", {~0U, ~0U, ~0U, ~0U}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto frame = FrameExtentsFromProperty(c.values, kOuter);
    EXPECT_EQ(frame.has_value(), c.taken);
    if (!frame || !c.taken) continue;
    EXPECT_EQ(frame->left, static_cast<int>(c.values[0]));
    EXPECT_EQ(frame->right, static_cast<int>(c.values[1]));
    EXPECT_EQ(frame->top, static_cast<int>(c.values[2]));
    EXPECT_EQ(frame->bottom, static_cast<int>(c.values[3]));
  }
}

}  // namespace
}  // namespace qitong
