/*
 * Prints ok findings indented and the rest after their translated level, then ends with one
 * verdict line chosen by AnythingWrong.
 */
#include "cli/core/doctor_report.h"

#include "cli/util/translate.h"

namespace qitong::cli {

std::string DoctorReport(const std::vector<Finding>& findings) {
  std::string out;
  for (const Finding& finding : findings) {
    if (finding.level == Finding::Level::kOk) {
      out += "  " + finding.text + "\n";
    } else {
      out +=
          Format(Tr("{0}: {1}"), LevelText(finding.level), finding.text) + "\n";
    }
  }
  out += AnythingWrong(findings)
             ? Tr("Something above stands between a send and a wake.")
             : Tr("Nothing here stands between a send and a wake.");
  out += "\n";
  return out;
}

}  // namespace qitong::cli
