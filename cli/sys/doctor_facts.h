// The facts `doctor` judges, gathered from this system. The portable part
// is in doctor_facts.cc; what each platform reads its own way is in
// doctor_facts_posix.cc and doctor_facts_win32.cc.
#ifndef QITONG_CLI_SYS_DOCTOR_FACTS_H_
#define QITONG_CLI_SYS_DOCTOR_FACTS_H_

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
// Who holds the window's port (the holder's fields), once it is held.
void FindHolder(DoctorFacts& facts);
// Where the window's program may be, as a holder's program is named.
std::vector<std::string> WindowPrograms();

}  // namespace qitong::cli::sys

#endif  // QITONG_CLI_SYS_DOCTOR_FACTS_H_
