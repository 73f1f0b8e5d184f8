/*
 * Builds the plan for `status`. Hosts come from arguments first, then from -f files and group
 * files. The options become probe settings, each distinct name is resolved once within the
 * deadline, and MACs are filled in from the ethers lookup or the host files. Problems are
 * collected rather than returned at the first, so one run reports every bad argument, line, option
 * and unresolved name. A plan comes back only when there are none. Targets are read before
 * settings because the default deadline depends on how many there are.
 */
#include "cli/core/status_plan.h"

#include <algorithm>
#include <map>
#include <utility>

#include "cli/core/host_files.h"
#include "cli/core/ipv4.h"
#include "cli/core/platform.h"
#include "cli/core/targets.h"
#include "cli/util/problems.h"
#include "cli/util/translate.h"

namespace qitong::cli {
namespace {

// Only the ethers form is marked for translation here; Tr translates it where it is shown. Without
// ethers, a line of a host alone is not offered.
constexpr const char* kProbedLineForms =
    platform::kEthers
        ? TrNoop("MAC NAME [ADDRESS[:PORT]] or HOST [ADDRESS[:PORT]]")
        : "MAC NAME [ADDRESS[:PORT]]";

// A target as typed, in an argument or a file line, before its name is
// looked up.
struct TypedTarget {
  std::string host;
  std::optional<MacAddress> mac;
  std::string where;  // "lab.txt:3: " for a file line; empty for arguments
};

void ReadArguments(const StatusOptions& options,
                   std::vector<TypedTarget>& wanted, Problems& problems) {
  for (const std::string& host : options.hosts) {
    if (ParseIpv4(host) || IsHostName(host)) {
      wanted.push_back({host, std::nullopt, ""});
    } else if (ParseMac(host)) {
      problems.Add(Format(Tr("{0} is a MAC address; status probes a host "
                             "name or IPv4 address"),
                          Quoted(host)));
    } else {
      problems.Add(
          Format(Tr("{0} is not a host name or IPv4 address"), Quoted(host)));
    }
  }
}

// The files of -f, then those of --group.
void ReadFiles(const StatusOptions& options, Lookups& lookups,
               std::vector<TypedTarget>& wanted, Problems& problems) {
  std::vector<std::string> paths = options.files;
  for (const std::string& group : options.groups) {
    // A group that cannot be found is reported and skipped, so the other files are still read.
    Result<std::string> path = FindGroupFile(group, lookups);
    if (!path) {
      problems.Add(path.error());
      continue;
    }
    paths.push_back(std::move(*path));
  }
  for (const std::string& path : paths) {
    const std::string name = path == "-" ? Tr("standard input") : path;
    Result<std::string> contents =
        TargetFileText(lookups.ReadWholeFile(path, kMaxTargetFileBytes), name);
    if (!contents) {
      problems.Add(contents.error());
      continue;
    }
    const TargetList list =
        ReadTargetFile(*contents, name, FileHosts::kAddressHosts);
    for (const std::string& error : list.errors) problems.Add(error);
    // Lines without a host follow the same limit as other bad lines. The first kMaxFileErrorsShown
    // are reported, and the rest are counted for one summary line after the file.
    std::size_t nameless = 0;
    for (const Target& target : list.targets) {
      // A MAC line's NAME is the host; a line of a name alone is one.
      const std::string& host = target.mac ? target.name : target.host;
      if (host.empty()) {
        if (++nameless <= kMaxFileErrorsShown) {
          problems.Add(Format(Tr("{0}: no host to probe (a line is {1})"),
                              Origin(list, target), Tr(kProbedLineForms)));
        }
        continue;
      }
      // `where` carries "file:line: " so that a later lookup failure points back at its line.
      wanted.push_back({host, target.mac, Origin(list, target) + ": "});
    }
    if (nameless > kMaxFileErrorsShown) {
      const std::size_t hidden = nameless - kMaxFileErrorsShown;
      problems.Add(name + ": " +
                   Format(TrN("{0} more line with no host not shown",
                              "{0} more lines with no host not shown", hidden),
                          hidden));
    }
  }
}

void ReadSettings(const StatusOptions& options, std::size_t count,
                  StatusPlan& plan, Problems& problems) {
  if (!options.port.empty()) {
    Result<std::uint16_t> port = ParsePort(options.port, "--port");
    if (!port) problems.Add(port.error());
    plan.port = std::move(port).take();
  }
  if (options.accepted_only && options.port.empty()) {
    problems.Add(Tr("--accepted-only applies to --port only"));
  }
  plan.accepted_only = options.accepted_only;
  ProbeSettings& settings = plan.settings;
  if (auto rate = Number(options.rate, "--rate", 1, kMaxStatusRate, problems)) {
    // For example, --rate 200 gives 5000 µs between requests.
    settings.pace_us = 1'000'000 / *rate;
  }
  // This comes after the pace because BusyParallel needs pace_us.
  if (options.parallel.empty()) {
    settings.parallel =
        BusyParallel(settings.pace_us, settings.try_us, plan.port.has_value());
  } else if (auto parallel = Number(options.parallel, "--parallel", 1,
                                    kMaxStatusParallel, problems)) {
    settings.parallel = static_cast<int>(*parallel);
  }
  settings.tries = options.wait ? 0 : kStatusTries;
  if (!options.timeout_s.empty()) {
    if (auto timeout =
            Number(options.timeout_s, "--timeout", 1, kMaxTimeoutS, problems)) {
      settings.deadline_us = *timeout * 1'000'000;
    }
  } else if (options.wait) {
    settings.deadline_us = std::int64_t{kDefaultTimeoutS} * 1'000'000;
  } else {
    // The last case, because it needs both parallel and pace_us set above.
    settings.deadline_us =
        DefaultDeadlineUs(count, settings.parallel, settings.pace_us);
  }
}

}  // namespace

int BusyParallel(std::int64_t pace_us, std::int64_t try_us, bool tcp) {
  // A request waits its whole try when nobody answers: at one every
  // pace_us, try_us / pace_us wait at once, and a quarter more absorbs
  // the wake-ups' lateness.
  const std::int64_t busy = (try_us + pace_us / 2) / pace_us * 5 / 4;
  // Never below 1, so DefaultDeadlineUs can divide by it. Without TCP, the 2^20 bound keeps the
  // value within int for the cast.
  return static_cast<int>(std::clamp<std::int64_t>(
      busy, 1, tcp ? kMaxStatusParallel : std::int64_t{1} << 20));
}

std::int64_t DefaultDeadlineUs(std::size_t targets, int parallel,
                               std::int64_t pace_us) {
  const auto count = static_cast<std::int64_t>(targets);
  // Rounded up: 10 targets with parallel 4 make 3 rounds, so 9 s on that side. With no targets the
  // result is the 2 s margin.
  const std::int64_t rounds = (count + parallel - 1) / parallel;
  return std::max(rounds * 3'000'000,
                  count * kStatusTries * pace_us + 2'000'000);
}

Result<StatusPlan> MakeStatusPlan(const StatusOptions& options,
                                  Lookups& lookups) {
  Problems problems;
  std::vector<TypedTarget> wanted;
  ReadArguments(options, wanted, problems);
  ReadFiles(options, lookups, wanted, problems);
  // Said only when nothing else was reported, so files whose every line failed are not also told
  // they held no host.
  if (wanted.empty() && problems.empty()) {
    problems.Add(options.files.empty() && options.groups.empty()
                     ? Tr("no host: give host names, IPv4 addresses or -f FILE")
                     : Tr("no host to probe in the files given"));
  }
  StatusPlan plan;
  // Runs even when targets failed, so option errors are reported in the same run.
  ReadSettings(options, wanted.size(), plan, problems);

  // Each distinct name is looked up once, all at once, within the
  // deadline: a dead DNS server holds the run up no longer than that.
  std::vector<std::string> names;
  // Maps each name to its slot in `names` and `resolved`. A host given twice, such as in an
  // argument and a file, shares one lookup.
  std::map<std::string, std::size_t> index_of;
  for (const TypedTarget& one : wanted) {
    if (index_of.emplace(one.host, names.size()).second) {
      names.push_back(one.host);
    }
  }
  const std::vector<Result<std::uint32_t>> resolved =
      lookups.ResolveAll(names, plan.settings.deadline_us > 0
                                    ? plan.settings.deadline_us / 1000
                                    : std::int64_t{kDefaultTimeoutS} * 1000);
  std::size_t unresolved = 0;
  HostFiles host_files(lookups);
  plan.targets.reserve(wanted.size());
  for (TypedTarget& one : wanted) {
    const Result<std::uint32_t>& found = resolved[index_of[one.host]];
    // Under --wait, an unresolved name is kept as a down target with address 0 and is not reported
    // as a problem. An IPv4 address that fails gets no such pass.
    if (!found && options.wait && !ParseIpv4(one.host)) {
      plan.targets.push_back({std::move(one.host), one.mac, 0, false});
      continue;
    }
    if (!found) {
      // As a file's bad lines: a few said, the rest counted.
      if (++unresolved <= kMaxFileErrorsShown) {
        // Unresolved hosts follow the file error limit: a few are shown, and the rest are counted
        // for the summary after the loop.
        problems.Add(one.where + found.error());
      }
      continue;
    }
    StatusTarget target{std::move(one.host), one.mac, *found};
    // A MAC from the file line stands as given. Otherwise, on ethers platforms and only for names,
    // the ethers database is tried first and then the host files.
    if (!target.mac && platform::kEthers && !ParseIpv4(target.host)) {
      target.mac = lookups.LookUpEthers(target.host);
      if (!target.mac) {
        if (const HostLine* line = host_files.Find(target.host)) {
          target.mac = line->mac;
        }
      }
    }
    plan.targets.push_back(std::move(target));
  }
  if (unresolved > kMaxFileErrorsShown) {
    const std::size_t hidden = unresolved - kMaxFileErrorsShown;
    problems.Add(
        Format(TrN("{0} more host that cannot be looked up not shown",
                   "{0} more hosts that cannot be looked up not shown", hidden),
               hidden));
  }
  if (!problems.empty()) return problems.AsFailure();
  return plan;
}

}  // namespace qitong::cli
