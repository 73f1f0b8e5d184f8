// `doctor`'s judging: the facts the platform layer gathered, turned into
// plain sentences in the order a reader wants them. Plain code, so that a
// table of made-up facts drives it.
#ifndef QITONG_CLI_CORE_DOCTOR_JUDGE_H_
#define QITONG_CLI_CORE_DOCTOR_JUDGE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/window_port.h"

namespace qitong::cli {

using net::kWindowPort;

struct DoctorFacts {
  struct Address {
    std::string interface_name;
    bool loopback = false;
    std::uint32_t address = 0;  // host byte order
    int prefix = 0;
    std::optional<std::uint32_t> broadcast;
  };
  // IPv4 addresses of the interfaces that are up.
  std::vector<Address> addresses;
  // Interfaces that are up, with or without IPv4.
  std::vector<std::string> up_interfaces;
  // Interfaces set up but without a carrier (NO-CARRIER): not in up_interfaces.
  std::vector<std::string> no_carrier;
  std::optional<std::string> default_route;  // its interface
  // What a UDP socket connected to 255.255.255.255 was given as source.
  std::optional<std::uint32_t> limited_source;
  std::string limited_error;    // why connect failed
  std::string broadcast_error;  // SO_BROADCAST refused
  std::string raw_error;        // no packet socket
  enum class Port { kFree, kHeld, kUnknown };
  Port window_port = Port::kUnknown;
  std::string window_port_error;  // kUnknown: why
  int holder_pid = 0;             // 0: not found
  std::string holder_name;        // as the process calls itself
  std::string holder_path;        // the program it runs; empty when unknown
  // Where the window is: the installed program's path, and the one beside
  // this program. Only a holder running one of them is the window.
  std::vector<std::string> window_programs;
};

struct Finding {
  enum class Level { kOk, kNote, kWarning, kProblem };
  Level level = Level::kOk;
  std::string text;
};

// The sentences, in the order a reader wants them. `interface_name` is
// doctor's --interface (empty when not given).
std::vector<Finding> Judge(const DoctorFacts& facts,
                           const std::string& interface_name);

bool AnythingWrong(const std::vector<Finding>& findings);

// "ok", "note", "warning", "problem": the names --json uses.
std::string_view LevelName(Finding::Level level);
// The same in the user's language, for the report.
std::string_view LevelText(Finding::Level level);

}  // namespace qitong::cli

#endif  // QITONG_CLI_CORE_DOCTOR_JUDGE_H_
