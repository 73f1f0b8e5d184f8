// The facts `doctor` judges, gathered from this system. The portable part
// is in doctor_facts.cc; what each platform reads its own way is in
// doctor_facts_posix.cc and doctor_facts_win32.cc.
#ifndef QITONG_CLI_SYS_DOCTOR_FACTS_H_
#define QITONG_CLI_SYS_DOCTOR_FACTS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/core/doctor_judge.h"
#include "cli/core/interface.h"

namespace qitong::cli::sys {

// `chosen`: doctor's --interface, found; null when not given.
DoctorFacts GatherDoctorFacts(const Interface* chosen);

// The platform's part.
// The interface of the default route, by its name in `interfaces`.
std::optional<std::string> DefaultRouteInterface(
    const std::vector<ListedInterface>& interfaces);
// Why this user cannot open a packet socket; empty when it can.
std::string WhyNoPacketSocket();
// The process that holds local UDP `port`, where this user may see it.
struct PortHolder {
  int pid = 0;
  std::string name;  // as the process calls itself
  std::string path;  // the program it runs; empty when unknown
};
std::optional<PortHolder> FindPortHolder(std::uint16_t port);
// Where the window's program may be, as a holder's program is named.
std::vector<std::string> WindowPrograms();

}  // namespace qitong::cli::sys

#endif  // QITONG_CLI_SYS_DOCTOR_FACTS_H_
