// The help texts that differ between the platforms' builds: Windows has no
// ethers database and no packet sockets, ties a send to an adapter its own
// way, and passes arguments as UTF-16. Each text whole, so that a
// translation is never made of pieces. One file per platform:
// platform_help_posix.cc, platform_help_win32.cc (whose texts alone go
// into qitong-wol.exe's catalogue).
#ifndef QITONG_CLI_COMMANDS_PLATFORM_HELP_H_
#define QITONG_CLI_COMMANDS_PLATFORM_HELP_H_

#include <string>

namespace qitong::cli::help {

std::string SendAbout();
const char* SendTarget();
const char* SendFile();
const char* SendInterface();
const char* SendRaw();

const char* StatusFile();

std::string ScanAbout();
const char* ScanInterface();

const char* ExplainText();
const char* ExplainCp936();

std::string ListenAbout();
const char* ListenInterface();
const char* ListenRaw();

const char* DoctorInterface();

}  // namespace qitong::cli::help

#endif  // QITONG_CLI_COMMANDS_PLATFORM_HELP_H_
