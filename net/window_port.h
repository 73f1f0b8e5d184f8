// The window's fixed local UDP port: its component binds it, and
// qitong-wol's doctor checks who holds it.
#ifndef QITONG_NET_WINDOW_PORT_H_
#define QITONG_NET_WINDOW_PORT_H_

#include <cstdint>

namespace qitong::net {

inline constexpr std::uint16_t kWindowPort = 19730;

}  // namespace qitong::net

#endif  // QITONG_NET_WINDOW_PORT_H_
