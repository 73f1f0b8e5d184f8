/*
 * doctor: gathers facts about this machine's interfaces, default route, broadcast and raw
 * privileges and the window's UDP port, judges them into findings, and prints either the findings
 * as text or one JSON object holding both the facts and the findings. RunDoctor hands the options
 * to RunPlanned with MakeDoctorPlan. The plan's chosen interface, if any, is passed to both the
 * gathering and the judging. The exit status follows the findings alone.
 */
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands/commands.h"
#include "cli/commands/planned.h"
#include "cli/commands/platform_help.h"
#include "cli/commands/shared_options.h"
#include "cli/core/doctor_judge.h"
#include "cli/core/doctor_plan.h"
#include "cli/core/doctor_report.h"
#include "cli/core/exit_status.h"
#include "cli/core/ipv4.h"
#include "cli/core/options.h"
#include "cli/output/json_line.h"
#include "cli/output/message.h"
#include "cli/sys/doctor_facts.h"
#include "cli/util/translate.h"
#include "net/window_port.h"

namespace qitong::cli {
namespace {

using Level = Finding::Level;
using nlohmann::json;

// An absent address becomes JSON null rather than being left out, so every report has the same
// keys.
json OrNull(const std::optional<std::uint32_t>& address) {
  return address ? json(FormatIpv4(*address)) : json(nullptr);
}

// One entry per interface in facts.up, in that order, each with the addresses whose interface_name
// matches; an up interface with no address gets an empty "addresses" array.
json Interfaces(const DoctorFacts& facts) {
  json interfaces = json::array();
  for (const std::string& name : facts.up) {
    json entry = {{"name", name}, {"addresses", json::array()}};
    for (const DoctorFacts::Address& address : facts.addresses) {
      if (address.interface_name != name) continue;
      entry["addresses"].push_back({{"address", FormatIpv4(address.address)},
                                    {"prefix", address.prefix},
                                    {"loopback", address.loopback},
                                    {"broadcast", OrNull(address.broadcast)}});
    }
    interfaces.push_back(entry);
  }
  return interfaces;
}

// "state" names all three Port values, anything other than kFree or kHeld being "unknown"; "pid"
// and "process" appear only for a nonzero holder_pid, and "program" only when a path was found.
json WindowPort(const DoctorFacts& facts) {
  json port = {{"port", kWindowPort}};
  port["state"] = facts.window_port == DoctorFacts::Port::kFree   ? "free"
                  : facts.window_port == DoctorFacts::Port::kHeld ? "held"
                                                                  : "unknown";
  if (facts.holder_pid != 0) {
    port["pid"] = facts.holder_pid;
    port["process"] = facts.holder_name;
  }
  if (!facts.holder_path.empty()) port["program"] = facts.holder_path;
  return port;
}

// The "may_" keys are true when the matching error text is empty, and "ok" is the negation of
// `wrong`, so it agrees with the exit status.
std::string JsonReport(const DoctorFacts& facts,
                       const std::vector<Finding>& findings, bool wrong) {
  json report;
  report["interfaces"] = Interfaces(facts);
  report["default_route"] =
      facts.default_route ? json(*facts.default_route) : json(nullptr);
  report["limited_broadcast_source"] = OrNull(facts.limited_source);
  report["may_broadcast"] = facts.broadcast_error.empty();
  report["may_use_raw"] = facts.raw_error.empty();
  report["window_port"] = WindowPort(facts);
  report["findings"] = json::array();
  for (const Finding& finding : findings) {
    report["findings"].push_back(
        {{"level", LevelName(finding.level)}, {"text", finding.text}});
  }
  report["ok"] = !wrong;
  return JsonLine(report);
}

}  // namespace

// Any wrong finding, warning or problem alike as the help says, gives kExitFailed; kExitUsage for
// an unknown --interface comes from RunPlanned and the plan, before this lambda runs.
int RunDoctor(const DoctorOptions& options) {
  return RunPlanned(options, MakeDoctorPlan, [&](const DoctorPlan& plan) {
    const std::optional<Interface>& chosen = plan.chosen;
    const DoctorFacts facts =
        sys::GatherDoctorFacts(chosen ? &*chosen : nullptr);
    // By its own name: on Windows --interface may be the adapter's index.
    const std::vector<Finding> findings =
        Judge(facts, chosen ? chosen->name : std::string());
    const bool wrong = AnythingWrong(findings);
    WriteOut(options.json ? JsonReport(facts, findings, wrong)
                          : DoctorReport(findings));
    return wrong ? kExitFailed : kExitOk;
  });
}

namespace {

// The port number is formatted into the translated text, so the help follows kWindowPort.
CommandHelp DoctorHelp() {
  return {Format(Tr("Say what on this machine stands between a send and a "
                    "wake: the interfaces and their broadcast addresses, the "
                    "way a limited broadcast leaves, the default route, "
                    "privileges, and UDP port {0}."),
                 net::kWindowPort),
          Tr("Exit status: 0 nothing is wrong; 1 something is (warnings "
             "and problems); 2 a usage error.")};
}

// Only two options: the interface, shared with other commands through AddInterface, and --json.
void AddOptions(OptionAdder& doctor, DoctorOptions& options) {
  AddInterface(doctor, options.interface_name,
               Tr(help::kTexts.doctor_interface));
  AddJson(doctor, options.json, Tr("one JSON object"));
}

}  // namespace

// Binds CommandLine::doctor, so AddOptions and RunDoctor see only DoctorOptions.
extern const Command kDoctorCommand =
    CommandOf<&CommandLine::doctor, AddOptions, RunDoctor>("doctor",
                                                           DoctorHelp);

}  // namespace qitong::cli
