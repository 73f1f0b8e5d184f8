// The window manager's frame around the main window, read from
// _NET_FRAME_EXTENTS, so that the outer size can be made exact.
#ifndef QITONG_SHELL_X11_FRAME_H_
#define QITONG_SHELL_X11_FRAME_H_

#include <QtGui/qwindowdefs.h>

#include <QSize>
#include <cstdint>
#include <optional>
#include <span>

namespace qitong {

struct FrameExtents {
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
};

// The frame a _NET_FRAME_EXTENTS value gives (left, right, top, bottom):
// none unless it is four numbers that leave a client inside `outer`. Any
// X client may set the property, to any number.
std::optional<FrameExtents> FrameExtentsFromProperty(
    std::span<const std::uint32_t> values, QSize outer);

// Asks the window manager for the frame it will put around `window`
// before it is mapped; false when it cannot answer.
bool SendFrameExtentsRequest(WId window);

// Waits briefly for the answer to SendFrameExtentsRequest.
std::optional<FrameExtents> AwaitFrameExtents(WId window, QSize outer);

// The frame currently reported for `window`, whose outer size is `outer`.
std::optional<FrameExtents> ReadFrameExtents(WId window, QSize outer);

// Whether a native xcb event tells that the frame of `window` changed.
bool IsFrameExtentsChange(const void* xcb_event, WId window);

}  // namespace qitong

#endif  // QITONG_SHELL_X11_FRAME_H_
