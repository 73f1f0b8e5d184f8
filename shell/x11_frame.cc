/*
 * Finds the size of the frame an X11 window manager puts around a top-level window, over the XCB
 * connection Qt already holds. SendFrameExtentsRequest asks the manager, through the root window,
 * to set _NET_FRAME_EXTENTS before mapping, but only when it lists _NET_REQUEST_FRAME_EXTENTS in
 * _NET_SUPPORTED. AwaitFrameExtents then polls ReadFrameExtents until the window's property holds
 * a usable value. ReadFrameExtents hands the raw numbers to FrameExtentsFromProperty, which keeps
 * four that leave room inside the outer size, and IsFrameExtentsChange lets an event filter spot
 * later updates. Interned atoms and the supported list are fetched once per process.
 */
#include "shell/x11_frame.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace qitong {
namespace {

// Null off the X11 platform plugin, where nativeInterface yields no QX11Application; every caller
// checks for it and gives up.
xcb_connection_t* Connection() {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

struct Atoms {
  xcb_atom_t supporting_wm_check = XCB_ATOM_NONE;
  xcb_atom_t supported = XCB_ATOM_NONE;
  xcb_atom_t frame_extents = XCB_ATOM_NONE;
  xcb_atom_t request_frame_extents = XCB_ATOM_NONE;
};

// All requests first, then all replies: one round trip for the lot.
const Atoms& InternAtoms(xcb_connection_t* connection) {
  // A function-local static: built once from the first caller's connection and shared by every
  // later call, whatever connection it passes.
  static const Atoms atoms = [connection] {
    const char* names[] = {"_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED",
                           "_NET_FRAME_EXTENTS", "_NET_REQUEST_FRAME_EXTENTS"};
    xcb_intern_atom_cookie_t cookies[4];
    for (int i = 0; i < 4; ++i) {
      // only_if_exists is 0, so the server creates a name it does not know yet; a failed reply
      // leaves XCB_ATOM_NONE.
      cookies[i] = xcb_intern_atom(
          connection, 0, static_cast<std::uint16_t>(std::strlen(names[i])),
          names[i]);
    }
    xcb_atom_t values[4] = {};
    for (int i = 0; i < 4; ++i) {
      xcb_intern_atom_reply_t* reply =
          xcb_intern_atom_reply(connection, cookies[i], nullptr);
      if (reply != nullptr) values[i] = reply->atom;
      std::free(reply);
    }
    return Atoms{values[0], values[1], values[2], values[3]};
  }();
  return atoms;
}

xcb_window_t RootWindow(xcb_connection_t* connection) {
  const xcb_setup_t* setup = xcb_get_setup(connection);
  return xcb_setup_roots_iterator(setup).data->root;
}

// Reads a CARDINAL/ATOM/WINDOW array property; empty when absent.
template <typename T>
std::vector<T> ReadProperty(xcb_connection_t* connection, xcb_window_t window,
                            xcb_atom_t property, xcb_atom_t type) {
  std::vector<T> values;
  // Offset 0, up to 1024 four-byte units, no delete; asking for `type` means a property of another
  // type comes back without a value, so the vector stays empty.
  const auto cookie =
      xcb_get_property(connection, 0, window, property, type, 0, 1024);
  xcb_get_property_reply_t* reply =
      xcb_get_property_reply(connection, cookie, nullptr);
  if (reply == nullptr) return values;
  // Only 32-bit data is copied, as each element is read as a 4-byte T; e.g. 16 bytes of
  // _NET_FRAME_EXTENTS give 4 values.
  if (reply->format == 32) {
    const auto* data = static_cast<const T*>(xcb_get_property_value(reply));
    const int count = xcb_get_property_value_length(reply) / 4;
    values.assign(data, data + count);
  }
  std::free(reply);
  return values;
}

// Whether an EWMH manager runs and announces `wanted`; asked once.
bool WindowManagerSupports(xcb_connection_t* connection, xcb_atom_t wanted) {
  // Cached for the process, so a manager started or replaced afterwards is not seen.
  static const std::vector<xcb_atom_t> supported = [connection] {
    const Atoms& atoms = InternAtoms(connection);
    const xcb_window_t root = RootWindow(connection);
    const auto check = ReadProperty<xcb_window_t>(
        connection, root, atoms.supporting_wm_check, XCB_ATOM_WINDOW);
    if (check.empty()) return std::vector<xcb_atom_t>();
    return ReadProperty<xcb_atom_t>(connection, root, atoms.supported,
                                    XCB_ATOM_ATOM);
  }();
  for (xcb_atom_t atom : supported) {
    if (atom == wanted) return true;
  }
  return false;
}

}  // namespace

std::optional<FrameExtents> FrameExtentsFromProperty(
    std::span<const std::uint32_t> values, QSize outer) {
  if (values.size() != 4) return std::nullopt;
  // In 64 bits no sum of two overflows; a frame as wide as the window or
  // wider is no frame the window can keep its outer size in.
  const auto fits = [](std::uint64_t a, std::uint64_t b, int room) {
    // Widening to 64 bits keeps a+b exact. With width 800, 10 and 10 pass (20 < 800); with width
    // 20 they fail, since 20 is not below 20. Room of zero or less always fails, and passing keeps
    // each value below INT_MAX, so the int casts keep their value.
    return room > 0 && a + b < static_cast<std::uint64_t>(room);
  };
  if (!fits(values[0], values[1], outer.width()) ||
      !fits(values[2], values[3], outer.height())) {
    return std::nullopt;
  }
  return FrameExtents{static_cast<int>(values[0]), static_cast<int>(values[1]),
                      static_cast<int>(values[2]), static_cast<int>(values[3])};
}

bool SendFrameExtentsRequest(WId window) {
  xcb_connection_t* connection = Connection();
  if (connection == nullptr ||
      !WindowManagerSupports(connection,
                             InternAtoms(connection).request_frame_extents)) {
    return false;
  }
  // Value-initialised, so all five data longs are zero: the request carries no arguments.
  xcb_client_message_event_t request{};
  request.response_type = XCB_CLIENT_MESSAGE;
  request.format = 32;
  request.window = static_cast<xcb_window_t>(window);
  request.type = InternAtoms(connection).request_frame_extents;
  xcb_send_event(
      connection, 0, RootWindow(connection),
      XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
      reinterpret_cast<const char*>(&request));
  // Flushed at once because AwaitFrameExtents polls right after, without returning to an event
  // loop.
  xcb_flush(connection);
  return true;
}

std::optional<FrameExtents> ReadFrameExtents(WId window, QSize outer) {
  xcb_connection_t* connection = Connection();
  if (connection == nullptr) return std::nullopt;
  const auto values = ReadProperty<std::uint32_t>(
      connection, static_cast<xcb_window_t>(window),
      InternAtoms(connection).frame_extents, XCB_ATOM_CARDINAL);
  return FrameExtentsFromProperty(values, outer);
}

std::optional<FrameExtents> AwaitFrameExtents(WId window, QSize outer) {
  // The answer is a property change; polling keeps Qt's event queue alone.
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(1000);
  while (Clock::now() < deadline) {
    if (auto extents = ReadFrameExtents(window, outer)) return extents;
    // About a thousand polls at most, each a blocking round trip; the calling thread waits
    // throughout.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return std::nullopt;
}

bool IsFrameExtentsChange(const void* xcb_event, WId window) {
  const auto* event = static_cast<const xcb_generic_event_t*>(xcb_event);
  // Masking with 0x7F drops the bit marking events delivered by SendEvent, so synthetic
  // notifications count too.
  if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
  const auto* notify =
      static_cast<const xcb_property_notify_event_t*>(xcb_event);
  if (notify->window != static_cast<xcb_window_t>(window)) return false;
  xcb_connection_t* connection = Connection();
  if (connection == nullptr) return false;
  // The notify state is not examined, so a deleted property matches like a new value.
  return notify->atom == InternAtoms(connection).frame_extents;
}

}  // namespace qitong
