// `qitong-wol listen`: prints every wake packet that reaches this machine
// by UDP or as a raw frame, and says what is wrong with a malformed one.
#ifndef QITONG_CLI_LISTEN_H_
#define QITONG_CLI_LISTEN_H_

#include <string>
#include <vector>

namespace qitong::cli {

// The window sends to port 1; 7 and 9 are the usual ones.
inline constexpr int kListenPorts[] = {7, 9, 1};

struct ListenOptions {
  std::vector<std::string> ports;  // empty: kListenPorts
  std::string interface_name;
  enum class Raw { kIfPrivileged, kOn, kOff };
  Raw raw = Raw::kIfPrivileged;
  std::string mac;
  bool once = false;
  std::string timeout_s;  // empty: no limit
  bool json = false;
  bool verbose = false;
};

// kExitOk; kExitFailed when nothing could be bound or --timeout passed
// with nothing matching; kExitUsage for bad options.
int RunListen(const ListenOptions& options);

}  // namespace qitong::cli

#endif  // QITONG_CLI_LISTEN_H_
