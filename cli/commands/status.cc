#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands/commands.h"
#include "cli/core/exit_status.h"
#include "cli/core/ipv4.h"
#include "cli/core/probe_schedule.h"
#include "cli/core/status_plan.h"
#include "cli/core/status_report.h"
#include "cli/output/message.h"
#include "cli/sys/clock.h"
#include "cli/sys/lookups.h"
#include "cli/sys/probe.h"
#include "cli/sys/terminal.h"
#include "cli/util/translate.h"

namespace qitong::cli {
namespace {

using nlohmann::json;

std::string JsonLine(const StatusTarget& target, const Verdict& verdict) {
  const bool up = verdict.state == TargetState::kUp;
  json line = {
      {"host", target.host},
      {"address", FormatIpv4(target.address)},
      {"mac", target.mac ? json(FormatMac(*target.mac)) : json(nullptr)},
      {"state", std::string(StateName(verdict.state))},
      {"rtt_ms",
       up ? json(static_cast<double>(verdict.rtt_us) / 1e3) : json(nullptr)},
  };
  return line.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

std::string Seconds(std::int64_t us) {
  char text[32];
  static_cast<void>(
      std::snprintf(text, sizeof(text), "%.1f", static_cast<double>(us) / 1e6));
  return Format(Tr("{0} s"), text);
}

}  // namespace

int RunStatus(const StatusOptions& options) {
  sys::SystemLookups lookups;
  const Result<StatusPlan> plan = MakeStatusPlan(options, lookups);
  if (!plan) {
    PrintMessages(plan.error());
    return kExitUsage;
  }
  Result<std::unique_ptr<sys::Prober>> prober =
      plan->port ? sys::OpenTcpProber(*plan->port, plan->settings.try_us)
                 : sys::OpenEchoProber(plan->settings.try_us);
  if (!prober) {
    PrintMessage(prober.error());
    return kExitUsage;
  }
  const std::vector<StatusTarget>& targets = plan->targets;
  std::vector<std::uint32_t> addresses;
  addresses.reserve(targets.size());
  for (const StatusTarget& target : targets) {
    addresses.push_back(target.address);
  }

  const bool table = !options.json && sys::StdoutIsTerminal();
  const bool progress = options.wait && sys::StderrIsTerminal();
  const std::int64_t start = sys::NowUs();
  ProbeSchedule schedule(std::move(addresses), plan->settings, start);
  // Lines go out in the targets' order, each once it and those before it
  // are judged; the table waits for all of them.
  std::size_t printed = 0;
  std::string shown;
  for (;;) {
    std::int64_t now = sys::NowUs();
    schedule.Advance(now);
    while (const std::optional<ProbeRequest> request = schedule.Next(now)) {
      (*prober)->Send(*request, targets[request->index].address);
      now = sys::NowUs();
    }
    for (; !table && printed < targets.size() &&
           schedule.verdict(printed).state != TargetState::kOpen;
         ++printed) {
      if (!shown.empty()) WriteErr("\r\033[K");  // the progress line
      shown.clear();
      WriteOut(options.json
                   ? JsonLine(targets[printed], schedule.verdict(printed))
                   : StatusLine(targets[printed], schedule.verdict(printed)));
    }
    if (schedule.finished()) break;
    if (progress) {
      const std::string line =
          "\rqitong-wol: " +
          Format(Tr("waiting: {0} of {1} up, {2}"), schedule.up(),
                 targets.size(), Seconds(now - start)) +
          "   ";
      if (line != shown) WriteErr(line);
      shown = line;
    }
    for (const sys::ProbeAnswer& answer : (*prober)->Wait(schedule.WakeUs())) {
      schedule.Answer(answer.request, answer.from, answer.at_us);
    }
    if (const std::optional<std::string> why = (*prober)->Refusal()) {
      if (!shown.empty()) WriteErr("\r\033[K");
      PrintMessage(*why);
      return kExitUsage;
    }
  }
  if (progress) WriteErr("\r\033[K");
  if (table) {
    std::vector<Verdict> verdicts;
    verdicts.reserve(targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i) {
      verdicts.push_back(schedule.verdict(i));
    }
    WriteOut(StatusTable(targets, verdicts));
  }
  const bool all_up = schedule.up() == targets.size();
  if (options.wait && !all_up) {
    PrintMessage(
        Format(TrN("{0} of {1} host still down after {2} s",
                   "{0} of {1} hosts still down after {2} s", targets.size()),
               targets.size() - schedule.up(), targets.size(),
               plan->settings.deadline_us / 1'000'000));
  }
  return all_up ? kExitOk : kExitFailed;
}

}  // namespace qitong::cli
