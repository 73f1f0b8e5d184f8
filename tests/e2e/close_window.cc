// Asks an X11 window to close as a window manager's close button does: a
// WM_DELETE_WINDOW message of the WM_PROTOCOLS kind. Usage: close_window ID
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "xcb_atom.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    static_cast<void>(std::fprintf(stderr, "usage: close_window WINDOW_ID\n"));
    return 2;
  }
  // Base 0 lets the id be given in decimal, as 0x hex or as leading-0 octal, e.g. "0x1a00003".
  // Text that is not a number makes std::stoul throw, and that exception leaves main uncaught.
  const auto window =
      static_cast<xcb_window_t>(std::stoul(argv[1], nullptr, 0));
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection) != 0) {
    static_cast<void>(std::fprintf(stderr, "close_window: no display\n"));
    return 1;
  }
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  // Format 32 makes the receiver read data as 32-bit words: word 0 names the protocol being
  // invoked and word 1 carries its timestamp.
  message.format = 32;
  message.window = window;
  message.type = Atom(connection, "WM_PROTOCOLS");
  message.data.data32[0] = Atom(connection, "WM_DELETE_WINDOW");
  message.data.data32[1] = XCB_CURRENT_TIME;
  // Propagate is 0 and the event mask is empty, so the X protocol hands the event to the client
  // that created the window. The checked form turns a bad window id into an error here, which sets
  // the exit status to 1.
  xcb_generic_error_t* error = xcb_request_check(
      connection,
      xcb_send_event_checked(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                             reinterpret_cast<const char*>(&message)));
  // xcb replies are malloc'd, so std::free releases the error, and it does nothing when there is
  // none.
  const bool sent = error == nullptr;
  std::free(error);
  xcb_disconnect(connection);
  return sent ? 0 : 1;
}
