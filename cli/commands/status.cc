/*
 * Runs the status command. It makes a plan from the options, with names resolved in parallel, then
 * probes every host with ICMP echo or, given --port, a TCP connection, through the shared ask loop
 * and a ProbeSchedule. A local watcher prints one line per host, in the targets' order, or holds
 * them all for one table when stdout is a terminal and --json is off. With --wait it also keeps a
 * progress line on stderr. The exit status follows from how many hosts came up, and a prober that
 * cannot be opened or a refusal gives the usage status.
 */
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands/commands.h"
#include "cli/commands/planned.h"
#include "cli/commands/platform_help.h"
#include "cli/commands/shared_options.h"
#include "cli/core/ask_loop.h"
#include "cli/core/exit_status.h"
#include "cli/core/ipv4.h"
#include "cli/core/options.h"
#include "cli/core/platform.h"
#include "cli/core/probe_schedule.h"
#include "cli/core/status_plan.h"
#include "cli/core/status_report.h"
#include "cli/output/json_line.h"
#include "cli/output/message.h"
#include "cli/output/progress_line.h"
#include "cli/sys/askers.h"
#include "cli/sys/clock.h"
#include "cli/sys/lookups.h"
#include "cli/sys/names.h"
#include "cli/sys/parallel_lookups.h"
#include "cli/sys/probe.h"
#include "cli/sys/terminal.h"
#include "cli/util/translate.h"

namespace qitong::cli {
namespace {

using nlohmann::json;

// address is null when the target was not found, mac null when there is none, and rtt_ms null
// unless the host is up; rtt_us is turned into milliseconds, so 1234 us gives 1.234.
json HostJson(const StatusTarget& target, const Verdict& verdict) {
  const bool up = verdict.state == TargetState::kUp;
  return {
      {"host", target.host},
      {"address",
       target.found ? json(FormatIpv4(target.address)) : json(nullptr)},
      {"mac", target.mac ? json(FormatMac(*target.mac)) : json(nullptr)},
      {"state", std::string(StateName(verdict.state))},
      {"rtt_ms",
       up ? json(static_cast<double>(verdict.rtt_us) / 1e3) : json(nullptr)},
  };
}

// One decimal of seconds from microseconds: 2500000 us becomes "2.5", then the translated "{0} s".
std::string Seconds(std::int64_t us) {
  char text[32];
  static_cast<void>(
      std::snprintf(text, sizeof(text), "%.1f", static_cast<double>(us) / 1e6));
  return Format(Tr("{0} s"), text);
}

// Probes every host of the plan and reports each; a --timeout given counts
// from `began`.
int ProbeAll(const StatusOptions& options, const StatusPlan& plan,
             const sys::SystemClock& clock, std::int64_t began) {
  // Each try is timed by the plan's try_us. When the prober cannot be opened (ICMP echo not
  // allowed to this user, say), the error is printed and the usage status returned with nothing
  // probed.
  Result<std::unique_ptr<sys::Prober>> prober =
      plan.port ? sys::OpenTcpProber(*plan.port, plan.settings.try_us,
                                     plan.accepted_only)
                : sys::OpenEchoProber(plan.settings.try_us);
  if (!prober) {
    PrintMessage(prober.error());
    return kExitUsage;
  }
  // Names looked up late (--wait) get their addresses here.
  std::vector<StatusTarget> targets = plan.targets;
  // The schedule takes the addresses by value, in the targets' order, so schedule index i is
  // always targets[i].
  std::vector<std::uint32_t> addresses;
  addresses.reserve(targets.size());
  for (const StatusTarget& target : targets) {
    addresses.push_back(target.address);
  }

  // A table only on a terminal and without --json; a pipe gets each line as soon as it can go.
  // Progress shows only with --wait and a terminal on stderr.
  const bool table = !options.json && sys::StdoutIsTerminal();
  const bool progress = options.wait && sys::StderrIsTerminal();
  // Without --timeout the schedule's time starts now, after the lookups. With one it starts at
  // `began`, so the time the lookups took counts against the deadline.
  const std::int64_t start = options.timeout_s.empty() ? clock.NowUs() : began;
  ProbeSchedule schedule(std::move(addresses), plan.settings, start);
  // Lines go out in the targets' order, each once it and those before it
  // are judged; the table waits for all of them.
  struct Watcher final : AskWatcher {
    // These refer to ProbeAll's locals, which outlive the watcher because the loop that uses it
    // returns within this function.
    const StatusOptions& options;
    const std::vector<StatusTarget>& targets;
    sys::Prober& prober;
    bool table;
    bool progress;
    std::int64_t start;
    // How many targets' lines are already out; the next one to print is targets[printed].
    std::size_t printed = 0;
    // Cleared before each output line, so that the progress text and the results never share a
    // line.
    ProgressLine line;
    Watcher(const StatusOptions& o, const std::vector<StatusTarget>& t,
            sys::Prober& pr, bool ta, bool p, std::int64_t s)
        : options(o),
          targets(t),
          prober(pr),
          table(ta),
          progress(p),
          start(s) {}
    // What the prober noticed (a refusal sent in a host's place, say).
    void PrintNotes() {
      for (const std::string& note : prober.TakeNotes()) PrintMessage(note);
    }
    void Round(const ProbeSchedule& schedule, std::int64_t now) override {
      PrintNotes();
      // Stops at the first target still kOpen, so a quick later host waits for a slower one before
      // it. In table mode nothing prints here.
      for (; !table && printed < targets.size() &&
             schedule.verdict(printed).state != TargetState::kOpen;
           ++printed) {
        line.Clear();
        WriteOut(options.json
                     ? JsonLine(HostJson(targets[printed],
                                         schedule.verdict(printed)))
                     : StatusLine(targets[printed], schedule.verdict(printed)));
      }
      // Once the schedule is finished, progress is no longer drawn. An example line: "waiting: 3
      // of 5 up, 1.2 s".
      if (!progress || schedule.finished()) return;
      line.Show(Format(Tr("waiting: {0} of {1} up, {2}"), schedule.up(),
                       targets.size(), Seconds(now - start)));
    }
  } watcher(options, targets, **prober, table, progress, start);
  // The asker sends through the same prober the watcher reads notes from. LookUpLater receives the
  // schedule and the targets before the loop starts.
  sys::ProberAsker asker(**prober);
  asker.LookUpLater(schedule, targets);
  // The default settings give no linger, a 10 ms delay after a busy send, and waits of at most 200
  // ms.
  const AskOutcome outcome =
      RunAsking(schedule, asker, clock, watcher, AskLoopSettings{});
  // Collects notes from the answers of the last wait, which no Round saw.
  watcher.PrintNotes();
  // Only a refusal gives the usage status. A stop or a lost link falls through and is reported
  // from the verdicts as they stand.
  if (outcome.end == AskEnd::kRefused) {
    PrintMessage(outcome.why);
    return kExitUsage;
  }
  watcher.line.Clear();
  // Built only at the end, from every verdict in the targets' order.
  if (table) {
    std::vector<Verdict> verdicts;
    verdicts.reserve(targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i) {
      verdicts.push_back(schedule.verdict(i));
    }
    WriteOut(StatusTable(targets, verdicts));
  }
  const bool all_up = schedule.up() == targets.size();
  // The deadline is cut to whole seconds, so 2500000 us reads as 2 s. The plural form follows the
  // total count of targets, not the count of hosts down.
  if (options.wait && !all_up) {
    PrintMessage(
        Format(TrN("{0} of {1} host still down after {2} s",
                   "{0} of {1} hosts still down after {2} s", targets.size()),
               targets.size() - schedule.up(), targets.size(),
               plan.settings.deadline_us / 1'000'000));
  }
  // 0 only when every target is up; any host down or still undecided gives 1.
  return all_up ? kExitOk : kExitFailed;
}

}  // namespace

int RunStatus(const StatusOptions& options) {
  sys::SystemLookups system;
  // The parallel lookups resolve names through the system's IPv4 resolver.
  sys::ParallelLookups lookups(system, sys::ResolveIpv4);
  const sys::SystemClock clock;
  // A --timeout given bounds the whole run, the names' lookups included.
  const std::int64_t began = clock.NowUs();
  return RunPlanned(MakeStatusPlan(options, lookups),
                    [&](const StatusPlan& plan) {
                      return ProbeAll(options, plan, clock, began);
                    });
}

namespace {

CommandHelp StatusHelp() {
  // The text depends on whether this platform has ICMP echo; without it, only probing with --port
  // is described.
  const char* about =
      platform::kIcmpEcho
          ? Tr("Say whether each HOST is up, and how fast it answers: an "
               "ICMP echo request, or with --port a TCP connection "
               "(accepted or refused, the host answered). Every host at "
               "once, at a pace that never floods a network.")
          : Tr("Say whether each HOST is up, and how fast it answers: "
               "with --port, a TCP connection (accepted or refused, the "
               "host answered). Every host at once, at a pace that never "
               "floods a network.");
  return {about,
          Tr("Exit status: 0 every host is up; 1 any is down; 2 a usage or "
             "input error, or no ICMP echo to be had (not allowed to this "
             "user): nothing probed.")};
}

void AddOptions(OptionAdder& status, StatusOptions& options) {
  status.Add("HOST", options.hosts, Tr("host name or IPv4 address"));
  AddFiles(status, options.files, Tr(help::kTexts.status_file));
  status
      .Add("-p,--port", options.port,
           platform::kIcmpEcho
               ? Tr("probe this TCP port instead of ICMP echo: a "
                    "connection accepted, or refused by the host "
                    "itself, is up")
               : Tr("probe this TCP port: a connection accepted, or "
                    "refused by the host itself, is up"))
      .Type("PORT");
  status.Flag("--accepted-only", options.accepted_only,
              Tr("with --port: only an accepted connection is up, not a "
                 "refusal (a TCP reset, which a firewall on the way can "
                 "forge)"));
  // The default shown is computed by BusyParallel from the default rate's gap in microseconds
  // (1'000'000 / kDefaultStatusRate) and the try length in microseconds.
  status
      .Add("--parallel", options.parallel,
           Format(Tr("at most N probes waiting for an answer at once, "
                     "{0} to {1} (default: as many as --rate keeps "
                     "busy, {2} at its default)"),
                  1, kMaxStatusParallel,
                  BusyParallel(1'000'000 / kDefaultStatusRate,
                               std::int64_t{kStatusTryMs} * 1000, false)))
      .Type("N");
  AddRate(status, options.rate, kMaxStatusRate, kDefaultStatusRate);
  status.Flag("-w,--wait", options.wait,
              Tr("wait until every host is up, or --timeout passes"));
  // The default depends on --wait: without it, each host's tries set the end; with it,
  // kDefaultTimeoutS does.
  AddTimeout(status, options.timeout_s,
             Format(Tr("the deadline of the whole run, {0} to {1} s (default: "
                       "each host's {2} tries {3} s apart; with --wait {4})"),
                    1, kMaxTimeoutS, kStatusTries, kStatusTryMs / 1000,
                    kDefaultTimeoutS));
  AddJson(status, options.json, Tr("one JSON object a host"));
}

}  // namespace

// Registers "status" with its CommandLine member, option adder, runner and help.
extern const Command kStatusCommand =
    CommandOf<&CommandLine::status, AddOptions, RunStatus>("status",
                                                           StatusHelp);

}  // namespace qitong::cli
