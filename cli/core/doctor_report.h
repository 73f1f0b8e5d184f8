// doctor's report as a person reads it: each finding a line (what is fine
// indented, the rest after its level), then one line saying whether
// anything stands between a send and a wake.
#ifndef QITONG_CLI_CORE_DOCTOR_REPORT_H_
#define QITONG_CLI_CORE_DOCTOR_REPORT_H_

#include <string>
#include <vector>

#include "cli/core/doctor_judge.h"

namespace qitong::cli {

std::string DoctorReport(const std::vector<Finding>& findings);

}  // namespace qitong::cli

#endif  // QITONG_CLI_CORE_DOCTOR_REPORT_H_
