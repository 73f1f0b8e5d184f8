// `qitong-wol send`: reads and checks every input first, then sends, then
// optionally waits for the machine to answer.
#ifndef QITONG_CLI_SEND_H_
#define QITONG_CLI_SEND_H_

#include <string>
#include <string_view>
#include <vector>

namespace qitong::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

inline constexpr int kDefaultPort = 9;
inline constexpr int kDefaultWaitPort = 22;
inline constexpr int kMaxCount = 100;
inline constexpr int kMaxIntervalMs = 10000;
inline constexpr int kMaxTimeoutS = 3600;
inline constexpr std::string_view kDefaultTimeoutS = "60";

// As typed: numbers stay text so that the messages can quote them.
struct SendOptions {
  std::vector<std::string> targets;
  std::vector<std::string> files;
  std::string to;
  std::string port;
  std::string interface_name;
  std::string count = "1";
  std::string interval_ms = "100";
  std::string password;
  bool raw = false;
  bool ipv6 = false;
  bool dry_run = false;
  bool verbose = false;
  std::string wait;
  std::string timeout_s;  // empty: 60 s
};

// The exit status: kExitOk, kExitFailed or kExitUsage.
int RunSend(const SendOptions& options);

}  // namespace qitong::cli

#endif  // QITONG_CLI_SEND_H_
