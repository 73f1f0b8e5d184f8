// Whole-process times of several commands, run in turn so that a busy
// machine disturbs them alike: RUNS rounds, each command once a round,
// output discarded. Prints one line a run, "NAME<tab>MS", for
// bench_times_table (bench/lib.sh) to make the table of medians.
//
// Usage: cli_timed_runs RUNS NAME COMMAND [ARG...] [::: NAME COMMAND ...]
// Fails (1) when a run fails or takes over 10 s.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr double kRunTimeoutS = 10.0;

struct Command {
  std::string name;
  std::vector<char*> argv;
};

double Now() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) +
         static_cast<double>(now.tv_nsec) / 1e9;
}

// Milliseconds from spawn to reaped, or a negative value on failure.
double RunOnce(Command& command) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const double start = Now();
  pid_t pid = 0;
  const int error = ::posix_spawnp(&pid, command.argv[0], &actions, nullptr,
                                   command.argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return -1;
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (Now() - start > kRunTimeoutS) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    ::usleep(50);
  }
  const double ms = (Now() - start) * 1e3;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    static_cast<void>(std::fprintf(
        stderr, "usage: %s RUNS NAME COMMAND... [::: NAME COMMAND...]\n",
        argv[0]));
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  std::vector<Command> commands;
  for (int i = 2; i < argc;) {
    Command command;
    command.name = argv[i++];
    while (i < argc && std::string(argv[i]) != ":::") {
      command.argv.push_back(argv[i++]);
    }
    ++i;
    command.argv.push_back(nullptr);
    commands.push_back(std::move(command));
  }
  for (int round = 0; round < runs; ++round) {
    for (Command& command : commands) {
      const double ms = RunOnce(command);
      if (ms < 0) {
        static_cast<void>(
            std::fprintf(stderr, "cli_timed_runs: %s failed or timed out\n",
                         command.name.c_str()));
        return 1;
      }
      std::printf("%s\t%.3f\n", command.name.c_str(), ms);
    }
  }
  return 0;
}
