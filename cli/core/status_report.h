// What status prints for its targets: one line each for scripts and
// pipes, or a table with aligned columns on a terminal.
#ifndef QITONG_CLI_CORE_STATUS_REPORT_H_
#define QITONG_CLI_CORE_STATUS_REPORT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/core/probe_schedule.h"
#include "cli/core/status_plan.h"

namespace qitong::cli {

// "0.4 ms", "12.3 ms", "250 ms": a tenth below 100 ms, whole above.
std::string FormatRtt(std::int64_t rtt_us);

// "up", "down": the names --json uses.
std::string_view StateName(TargetState state);
// The same in the user's language, for the lines and the table.
std::string_view StateText(TargetState state);

// Columns a terminal gives the UTF-8 text: two for East Asian wide and
// full-width characters, none for combining marks, one for the rest.
std::size_t DisplayWidth(std::string_view text);

// "pc1 192.0.2.11 up 0.4 ms" or "pc2 192.0.2.12 down", and a newline.
std::string StatusLine(const StatusTarget& target, const Verdict& verdict);

// A header, one row a target (HOST, ADDRESS, MAC when any target has one,
// STATE, TIME), and a count of those up.
std::string StatusTable(const std::vector<StatusTarget>& targets,
                        const std::vector<Verdict>& verdicts);

}  // namespace qitong::cli

#endif  // QITONG_CLI_CORE_STATUS_REPORT_H_
