// Preloaded into a window program: stamps the moment the first painted
// pixels are handed to the X server. Qt's xcb backing store flushes through
// MIT-SHM when the server offers it and through xcb_image_put (which ends in
// xcb_put_image) when not, so both calls are watched. The stamp is one
// line, "MONOTONIC_NS PROCESS_CPU_NS", written to the file descriptor named
// by FIRST_PAINT_FD, which is then closed.
#include <dlfcn.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string_view>

namespace {

std::atomic<bool> stamped{false};

std::int64_t Nanoseconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void StampOnce() {
  if (stamped.exchange(true)) return;
  const std::int64_t wall = Nanoseconds(CLOCK_MONOTONIC);
  const std::int64_t cpu = Nanoseconds(CLOCK_PROCESS_CPUTIME_ID);
  const char* fd_text = std::getenv("FIRST_PAINT_FD");
  if (fd_text == nullptr) return;
  const std::string_view fd_view(fd_text);
  int fd = -1;
  if (std::from_chars(fd_view.begin(), fd_view.end(), fd).ec != std::errc() ||
      fd < 0) {
    return;
  }
  char line[64];
  char* end = std::to_chars(line, line + 30, wall).ptr;
  *end++ = ' ';
  end = std::to_chars(end, end + 30, cpu).ptr;
  *end++ = '\n';
  // One short write to a pipe is atomic and, on a fresh pipe, whole.
  [[maybe_unused]] const ssize_t written =
      write(fd, line, static_cast<std::size_t>(end - line));
  close(fd);
}

// Qt loads its xcb plugin, and with it libxcb-shm and often libxcb, into a
// local scope that RTLD_NEXT does not search: ask the loaded library then.
template <typename Function>
Function Next(const char* library, const char* name) {
  void* symbol = dlsym(RTLD_NEXT, name);
  if (symbol == nullptr) {
    if (void* handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD)) {
      symbol = dlsym(handle, name);
    }
  }
  return reinterpret_cast<Function>(symbol);
}

}  // namespace

extern "C" {

// Declared here rather than from <xcb/shm.h>, which the build does not need
// otherwise; the signatures are libxcb-shm's.
using ShmPutImage = xcb_void_cookie_t (*)(
    xcb_connection_t*, xcb_drawable_t, xcb_gcontext_t, std::uint16_t,
    std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t,
    std::int16_t, std::int16_t, std::uint8_t, std::uint8_t, std::uint8_t,
    std::uint32_t, std::uint32_t);

__attribute__((visibility("default"))) xcb_void_cookie_t xcb_shm_put_image(
    xcb_connection_t* connection, xcb_drawable_t drawable, xcb_gcontext_t gc,
    std::uint16_t total_width, std::uint16_t total_height, std::uint16_t src_x,
    std::uint16_t src_y, std::uint16_t src_width, std::uint16_t src_height,
    std::int16_t dst_x, std::int16_t dst_y, std::uint8_t depth,
    std::uint8_t format, std::uint8_t send_event, std::uint32_t shmseg,
    std::uint32_t offset) {
  static const auto next =
      Next<ShmPutImage>("libxcb-shm.so.0", "xcb_shm_put_image");
  StampOnce();
  return next(connection, drawable, gc, total_width, total_height, src_x, src_y,
              src_width, src_height, dst_x, dst_y, depth, format, send_event,
              shmseg, offset);
}

__attribute__((visibility("default"))) xcb_void_cookie_t xcb_put_image(
    xcb_connection_t* connection, std::uint8_t format, xcb_drawable_t drawable,
    xcb_gcontext_t gc, std::uint16_t width, std::uint16_t height,
    std::int16_t dst_x, std::int16_t dst_y, std::uint8_t left_pad,
    std::uint8_t depth, std::uint32_t data_len, const std::uint8_t* data) {
  static const auto next =
      Next<decltype(&xcb_put_image)>("libxcb.so.1", "xcb_put_image");
  StampOnce();
  return next(connection, format, drawable, gc, width, height, dst_x, dst_y,
              left_pad, depth, data_len, data);
}

}  // extern "C"
