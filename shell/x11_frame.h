// The window manager's frame around the main window, read from
// _NET_FRAME_EXTENTS, so that the outer size can be made exact.
#ifndef QITONG_SHELL_X11_FRAME_H_
#define QITONG_SHELL_X11_FRAME_H_

#include <QtGui/qwindowdefs.h>

#include <optional>

namespace qitong {

struct FrameExtents {
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
};

// Asks the window manager for the frame it will put around `window`
// before it is mapped; false when it cannot answer.
bool SendFrameExtentsRequest(WId window);

// Waits briefly for the answer to SendFrameExtentsRequest.
std::optional<FrameExtents> AwaitFrameExtents(WId window);

// The frame currently reported for `window`.
std::optional<FrameExtents> ReadFrameExtents(WId window);

// Whether a native xcb event tells that the frame of `window` changed.
bool IsFrameExtentsChange(const void* xcb_event, WId window);

}  // namespace qitong

#endif  // QITONG_SHELL_X11_FRAME_H_
