// Starts a window program once with the first-paint shim preloaded and
// prints how long it took from the start to the first painted pixels and
// how much memory it held at its peak.
//
// Usage: startup_launch SHIM LINGER_MS PROGRAM [ARGS...]
// Prints one line:
//   "paint_ms=52.345 paint_cpu_ms=38.100 maxrss_kib=32248 hwm_kib=32496".
// paint_ms runs from just before the fork to the first flush; paint_cpu_ms
// is the CPU time the program had used by then, which a busy machine
// disturbs less. maxrss_kib is the kernel's rusage peak of the child;
// hwm_kib the peak of the program's own image (VmHWM), read just before it
// is ended.
// bench/startup.sh runs it, only inside a private network namespace: the
// program binds a UDP port at start.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace {

constexpr int kPaintTimeoutMs = 20'000;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

std::int64_t MonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

long PeakResidentKib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

struct Stamp {
  std::int64_t wall_ns = 0;
  std::int64_t cpu_ns = 0;
};

// Reads the shim's stamp; false when the program died or stayed silent.
bool ReadStamp(int fd, Stamp& stamp) {
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(kPaintTimeoutMs);
  while (text.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd entry{fd, POLLIN, 0};
    const int ready = poll(&entry, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char buffer[64];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) return false;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return std::sscanf(text.c_str(), "%" SCNd64 " %" SCNd64, &stamp.wall_ns,
                     &stamp.cpu_ns) == 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s SHIM LINGER_MS PROGRAM [ARGS...]\n",
                 argv[0]);
    return kExitUsage;
  }
  const char* shim = argv[1];
  const int linger_ms = std::atoi(argv[2]);

  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    std::perror("startup_launch: pipe");
    return kExitFailed;
  }
  const std::string fd_text = std::to_string(pipe_fds[1]);

  const std::int64_t start = MonotonicNanoseconds();
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("startup_launch: fork");
    return kExitFailed;
  }
  if (pid == 0) {
    // The program's own output goes with the launcher's diagnostics.
    dup2(STDERR_FILENO, STDOUT_FILENO);
    fcntl(pipe_fds[1], F_SETFD, 0);
    setenv("FIRST_PAINT_FD", fd_text.c_str(), 1);
    setenv("LD_PRELOAD", shim, 1);
    execv(argv[3], argv + 3);
    std::perror("startup_launch: exec");
    _exit(127);
  }
  close(pipe_fds[1]);

  Stamp stamp;
  const bool painted = ReadStamp(pipe_fds[0], stamp);
  close(pipe_fds[0]);
  long hwm_kib = -1;
  if (painted) {
    std::this_thread::sleep_for(std::chrono::milliseconds(linger_ms));
    hwm_kib = PeakResidentKib(pid);
  }
  kill(pid, SIGTERM);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) {
    std::perror("startup_launch: wait4");
    return kExitFailed;
  }
  if (!painted) {
    std::fprintf(stderr, "startup_launch: %s never painted (status %d)\n",
                 argv[3], status);
    return kExitFailed;
  }
  if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGTERM) {
    std::fprintf(stderr, "startup_launch: %s ended by itself (status %d)\n",
                 argv[3], status);
    return kExitFailed;
  }
  const auto milliseconds = [](std::int64_t nanoseconds) {
    return static_cast<double>(nanoseconds) / 1e6;
  };
  std::printf("paint_ms=%.3f paint_cpu_ms=%.3f maxrss_kib=%ld hwm_kib=%ld\n",
              milliseconds(stamp.wall_ns - start), milliseconds(stamp.cpu_ns),
              usage.ru_maxrss, hwm_kib);
  return 0;
}
