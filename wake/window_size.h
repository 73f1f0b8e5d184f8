// The window's outer size, frame included, as both front ends keep it: the
// Qt window and the Win32 one.
#ifndef QITONG_WAKE_WINDOW_SIZE_H_
#define QITONG_WAKE_WINDOW_SIZE_H_

namespace qitong {

inline constexpr int kWindowWidth = 427;
inline constexpr int kWindowHeight = 105;

}  // namespace qitong

#endif  // QITONG_WAKE_WINDOW_SIZE_H_
