// Each command's options as typed, and the limits they are read against.
// Numbers stay text so that the messages can quote them.
#ifndef QITONG_CLI_CORE_OPTIONS_H_
#define QITONG_CLI_CORE_OPTIONS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qitong::cli {

inline constexpr int kDefaultPort = 9;
inline constexpr int kDefaultWaitPort = 22;
inline constexpr int kMaxCount = 100;
inline constexpr int kDefaultIntervalMs = 100;
inline constexpr int kMaxIntervalMs = 10000;
inline constexpr int kDefaultTimeoutS = 60;
inline constexpr int kMaxTimeoutS = 3600;
inline constexpr int kMaxListenTimeoutS = 86400;
// explain's standard input: far more than any text typed into the window.
inline constexpr std::size_t kMaxExplainBytes = std::size_t{64} << 20;
// The window sends to port 1; 7 and 9 are the usual ones.
inline constexpr std::uint16_t kListenPorts[] = {7, 9, 1};
// status: probes unanswered at once (each TCP probe holds a socket), and
// requests a second, so that a long list never floods a network. By
// default as many wait as the rate keeps busy (see MakeStatusPlan): the
// rate sets the pace, the cap only bounds the sockets.
inline constexpr int kMaxStatusParallel = 256;
inline constexpr int kDefaultStatusRate = 100;  // one per 10 ms
inline constexpr int kMaxStatusRate = 1000;
// Each host: this many requests, each given this long for its answer.
inline constexpr int kStatusTries = 2;
inline constexpr int kStatusTryMs = 1000;

// scan: ARP requests a second (each 42 bytes on the wire: 500 a second is
// about 170 kbit/s), tries of each address and how long each waits.
inline constexpr int kDefaultScanRate = 500;
inline constexpr int kMaxScanRate = 10000;
inline constexpr int kDefaultScanRetries = 1;
inline constexpr int kMaxScanRetries = 9;
inline constexpr int kDefaultScanTryMs = 500;
inline constexpr int kMaxScanTryMs = 10000;
// A range wider than this is scanned only with --large: a /16 is 65,536
// addresses, over two minutes at the default rate, more than a mistyped
// prefix should start. Never one wider than kWidestScanPrefix: a /12 is
// 1,048,576 addresses, over half an hour at the default rate, each with
// its own state kept.
inline constexpr int kWidestPrefixWithoutLarge = 16;
inline constexpr int kWidestScanPrefix = 12;
// The reverse lookups of the hosts found: this much from the scan's start,
// and at least this much more after its end.
inline constexpr int kScanNamesBudgetMs = 1500;
inline constexpr int kScanNamesAfterMs = 200;

// A password file holds one short line; anything longer is not one.
inline constexpr std::size_t kMaxPasswordFileBytes = 256;

struct SendOptions {
  std::vector<std::string> targets;
  std::vector<std::string> files;
  std::string to;
  std::string port;
  std::string interface_name;
  std::string count = "1";
  std::string interval_ms = std::to_string(kDefaultIntervalMs);
  std::string password;
  std::string password_file;  // "-": standard input
  bool raw = false;
  bool also_raw = false;  // the datagram and the frame
  bool ipv6 = false;
  bool dry_run = false;
  bool verbose = false;
  bool json = false;
  std::string wait;
  std::string timeout_s;  // empty: kDefaultTimeoutS
};

struct ListenOptions {
  std::vector<std::string> ports;  // empty: kListenPorts
  std::string interface_name;
  bool raw = false;     // --raw: frames or an error
  bool no_raw = false;  // --no-raw; neither: frames when privileged
  std::string mac;
  bool once = false;
  std::string timeout_s;  // empty: no limit
  bool json = false;
  bool verbose = false;
};

struct DoctorOptions {
  std::string interface_name;
  bool json = false;
};

struct StatusOptions {
  std::vector<std::string> hosts;
  std::vector<std::string> files;
  // Host files of the host folders, by name without ".txt".
  std::vector<std::string> groups;
  std::string port;            // empty: ICMP echo
  bool accepted_only = false;  // --port: a refusal is no answer
  std::string parallel;        // empty: as many as --rate keeps busy
  std::string rate = std::to_string(kDefaultStatusRate);
  std::string timeout_s;  // empty: see MakeStatusPlan
  bool wait = false;
  bool json = false;
};

struct ScanOptions {
  std::vector<std::string> ranges;  // CIDR or ADDRESS; empty: every subnet
  std::string interface_name;
  std::string rate = std::to_string(kDefaultScanRate);
  std::string retries = std::to_string(kDefaultScanRetries);
  std::string reply_ms = std::to_string(kDefaultScanTryMs);
  bool large = false;
  bool json = false;
  bool verbose = false;
  std::string save;  // a host file to merge what answered into
};

struct ExplainOptions {
  std::string text;
  bool has_text = false;  // TEXT given; otherwise it is standard input
  bool cp936 = false;
};

struct CompletionOptions {
  std::string shell;  // bash, zsh, fish or powershell
};

}  // namespace qitong::cli

#endif  // QITONG_CLI_CORE_OPTIONS_H_
