// The help texts that differ between the platforms' builds: Windows has no
// ethers database and no packet sockets, ties a send to an adapter its own
// way, and passes arguments as UTF-16. Each text whole, so that a
// translation is never made of pieces. One table per platform:
// platform_help_posix.cc, platform_help_win32.cc (whose texts alone go
// into qitong-wol.exe's catalogue).
#ifndef QITONG_CLI_COMMANDS_PLATFORM_HELP_H_
#define QITONG_CLI_COMMANDS_PLATFORM_HELP_H_

namespace qitong::cli::help {

// Marked with TrNoop: the commands translate them with Tr.
struct PlatformTexts {
  const char* send_about;
  const char* send_target;
  const char* send_file;
  const char* send_interface;
  const char* send_raw;
  const char* send_also_raw;

  const char* status_file;

  const char* scan_about;
  const char* scan_interface;

  const char* explain_text;
  const char* explain_cp936;

  // {0}, {1} and {2}: the three ports of kListenPorts.
  const char* listen_about;
  const char* listen_interface;
  const char* listen_raw;

  const char* doctor_interface;
};

// This build's.
extern const PlatformTexts kTexts;

}  // namespace qitong::cli::help

#endif  // QITONG_CLI_COMMANDS_PLATFORM_HELP_H_
