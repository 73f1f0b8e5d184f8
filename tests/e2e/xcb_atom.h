// The test tools' one X11 helper: an atom by name, XCB_ATOM_NONE when the
// server does not answer.
#ifndef QITONG_TESTS_E2E_XCB_ATOM_H_
#define QITONG_TESTS_E2E_XCB_ATOM_H_

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

inline xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection,
      xcb_intern_atom(connection, 0,
                      static_cast<std::uint16_t>(std::strlen(name)), name),
      nullptr);
  const xcb_atom_t atom =
      reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

#endif  // QITONG_TESTS_E2E_XCB_ATOM_H_
