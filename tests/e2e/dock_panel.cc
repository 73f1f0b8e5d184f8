// A panel along the top of the screen, as a desktop's taskbar is: a dock
// window that reserves its height with _NET_WM_STRUT_PARTIAL. Prints
// "ready" once mapped and stays until killed. Usage: dock_panel HEIGHT
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "xcb_atom.h"

int main(int argc, char** argv) {
  const int height = argc > 1 ? std::stoi(argv[1]) : 100;
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection) != 0) {
    static_cast<void>(std::fprintf(stderr, "dock_panel: no display\n"));
    return 1;
  }
  const xcb_screen_t* screen =
      xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  const xcb_window_t window = xcb_generate_id(connection);
  const std::uint32_t background = screen->white_pixel;
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0,
                    0, screen->width_in_pixels,
                    static_cast<std::uint16_t>(height), 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                    XCB_CW_BACK_PIXEL, &background);
  const xcb_atom_t dock = Atom(connection, "_NET_WM_WINDOW_TYPE_DOCK");
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window,
                      Atom(connection, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM,
                      32, 1, &dock);
  // left, right, top, bottom, then the start and end of each edge's span.
  const auto top = static_cast<std::uint32_t>(height);
  const std::uint32_t last_x = screen->width_in_pixels - 1U;
  const std::uint32_t partial[12] = {0, 0, top, 0, 0, 0, 0, 0, 0, last_x, 0, 0};
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window,
                      Atom(connection, "_NET_WM_STRUT_PARTIAL"),
                      XCB_ATOM_CARDINAL, 32, 12, partial);
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window,
                      Atom(connection, "_NET_WM_STRUT"), XCB_ATOM_CARDINAL, 32,
                      4, partial);
  xcb_map_window(connection, window);
  xcb_flush(connection);
  std::printf("ready\n");
  static_cast<void>(std::fflush(stdout));
  while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
    std::free(event);
  }
  xcb_disconnect(connection);
  return 0;
}
