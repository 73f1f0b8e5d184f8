/*
 * Runs the scan command. It checks any --save file first, lists interfaces and makes a ScanPlan,
 * then asks each planned segment's addresses for their MAC addresses and reports what answered.
 * ScanAll walks the segments and skips any whose link is not up. For each segment it calls Scan,
 * which drives a Scanner through RunAsking on a ProbeSchedule, then waits for the name lookups
 * started as replies arrived, and hands the hosts to Report, which prints them and collects them
 * in Saving. Only after every segment does Save reread the --save file and merge the heard hosts
 * in. An interrupt, unasked addresses or link trouble each give kExitFailed even when hosts were
 * found.
 */
#include "cli/sys/scan.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "cli/commands/commands.h"
#include "cli/commands/planned.h"
#include "cli/commands/platform_help.h"
#include "cli/commands/shared_options.h"
#include "cli/core/ask_loop.h"
#include "cli/core/exit_status.h"
#include "cli/core/host_merge.h"
#include "cli/core/ipv4.h"
#include "cli/core/options.h"
#include "cli/core/probe_schedule.h"
#include "cli/core/scan_heard.h"
#include "cli/core/scan_pace.h"
#include "cli/core/scan_plan.h"
#include "cli/core/scan_report.h"
#include "cli/core/targets.h"
#include "cli/output/json_line.h"
#include "cli/output/message.h"
#include "cli/output/progress_line.h"
#include "cli/sys/askers.h"
#include "cli/sys/clock.h"
#include "cli/sys/files.h"
#include "cli/sys/interfaces.h"
#include "cli/sys/interrupt.h"
#include "cli/sys/lookups.h"
#include "cli/sys/name_lookups.h"
#include "cli/sys/names.h"
#include "cli/sys/parallel_lookups.h"
#include "cli/sys/terminal.h"
#include "cli/util/translate.h"
#include "cli/util/wall_time.h"

namespace qitong::cli {
namespace {

using nlohmann::json;

// After the last address is judged: a second MAC for one address comes
// within this of the first on any LAN.
constexpr std::int64_t kLingerUs = 100'000;
// Progress is worth showing for what takes longer than this.
constexpr std::int64_t kProgressAfterUs = 1'000'000;
// A terminal needs no more than this.
constexpr std::int64_t kProgressEveryUs = 100'000;

// Builds one JSON object per host. name is null unless UsableName accepts the lookup's answer,
// while raw_name carries that answer as returned, and is null when it was empty. broadcast and
// interface come from the segment, so every host of one segment shares them.
json HostJson(const ScanSegment& segment, const ScanHost& host) {
  return {
      {"mac", FormatMac(host.mac)},
      {"address", FormatIpv4(host.address)},
      // name only when usable; the lookup's answer, whatever it was, apart.
      {"name", UsableName(host) ? json(*UsableName(host)) : json(nullptr)},
      {"raw_name", host.name.empty() ? json(nullptr) : json(host.name)},
      {"broadcast", FormatIpv4(segment.broadcast)},
      {"interface", segment.interface_name},
      {"conflict", host.conflict},
  };
}

// The result of asking one segment. heard holds the (address, MAC) pairs, a second MAC for one
// address included, and Hosts() turns them into ScanHost entries.
struct Scanned {
  HeardPairs heard;
  // Addresses the system took no request for before the deadline.
  std::size_t unasked = 0;
  bool cut = false;        // an interrupt stopped the asking
  bool link_down = false;  // the interface went down or away
};

// Builds the Interface that link checks need from a segment; only name and index are set.
Interface LinkOf(const ScanSegment& segment) {
  Interface link;
  link.name = segment.interface_name;
  link.index = segment.index;
  return link;
}

// Asks every address of the segment; the (address, MAC) pairs that came.
Result<Scanned> Scan(const ScanSegment& segment, ProbeSettings settings,
                     bool verbose, sys::NameLookups& names) {
  // The scanner is opened with this segment's interface index, source address and MAC. If it
  // cannot be opened, ScanAll ends the whole command with kExitFailed.
  Result<std::unique_ptr<sys::Scanner>> opened =
      sys::OpenScanner({segment.index, segment.source, segment.mac});
  if (!opened) return Fail(opened.error());
  sys::Scanner& scanner = **opened;
  // When the kernel neighbour table does the asking, KernelResolving reshapes the settings by how
  // many requests one ask takes.
  if (scanner.method() == sys::ScanMethod::kNeighbour) {
    settings = KernelResolving(settings, scanner.RequestsPerAsk());
  }
  const std::vector<std::uint32_t>& addresses = segment.addresses;
  // The deadline is computed after any KernelResolving change, so it reflects the pace actually
  // used.
  settings.deadline_us = ScanDeadlineUs(addresses.size(), settings);
  if (verbose) {
    PrintMessage(Format(
        TrN("scanning {0} address of {1} on {2} by {3}",
            "scanning {0} addresses of {1} on {2} by {3}", addresses.size()),
        addresses.size(), FormatCidr(segment.network, segment.prefix),
        Escaped(segment.interface_name),
        sys::ScanMethodName(scanner.method())));
  }
  const sys::SystemClock clock;
  // Progress is shown only when stderr takes it and addresses times pace exceeds one second. For
  // example, 254 addresses at 5000 µs is 1.27 s, so it is shown; 100 addresses at 5000 µs is 0.5
  // s, so it is not.
  const bool progress =
      StderrTakesProgress() &&
      static_cast<std::int64_t>(addresses.size()) * settings.pace_us >
          kProgressAfterUs;
  ProbeSchedule schedule(addresses, settings, clock.NowUs());
  // Lets RunAsking stop on Ctrl+C and redraws the progress line at most once per kProgressEveryUs.
  // Because shown_at starts at 0, the first round draws as soon as now is past that interval.
  struct Watcher final : AskWatcher {
    const ScanSegment& segment;
    bool progress;
    ProgressLine line;
    std::int64_t shown_at = 0;
    Watcher(const ScanSegment& s, bool p) : segment(s), progress(p) {}
    bool Stop() override { return sys::Interrupted(); }
    void Round(const ProbeSchedule& schedule, std::int64_t now) override {
      if (!progress || now - shown_at < kProgressEveryUs) return;
      shown_at = now;
      line.Show(Format(Tr("scanning {0}: {1} of {2} asked, {3} answered"),
                       FormatCidr(segment.network, segment.prefix),
                       schedule.asked(), schedule.size(), schedule.up()));
    }
  } watcher(segment, progress);
  // Context passed through the callback's void pointer. Each reply records its pair and also
  // queues its address for a name lookup, so names resolve while the asking goes on.
  struct Heard {
    HeardPairs pairs;
    sys::NameLookups& names;
  } heard{{}, names};
  sys::ScannerAsker asker(
      scanner, addresses,
      [](void* context, std::uint32_t address, const MacAddress& mac) {
        auto* into = static_cast<Heard*>(context);
        into->pairs.Add(address, mac);
        into->names.Add(address);
      },
      &heard);
  // Watching the link lets a link lost mid-scan end the asking with kLinkDown.
  asker.WatchLink(LinkOf(segment));
  AskLoopSettings loop;
  // The asking lingers past the last judged address, so a late second MAC for an address is still
  // heard.
  loop.linger_us = kLingerUs;
  AskOutcome outcome = RunAsking(schedule, asker, clock, watcher, loop);
  // Clears the progress line before anything else is printed, so it does not mix with the messages
  // and report that follow.
  watcher.line.Clear();
  // A refusal fails the segment with the reason RunAsking gave, and the pairs heard so far are
  // dropped.
  if (outcome.end == AskEnd::kRefused) return Fail(std::move(outcome.why));
  const bool cut = outcome.end == AskEnd::kStopped;
  const bool link_down = outcome.end == AskEnd::kLinkDown;
  // unasked counts only when the asking ran to its deadline; after an interrupt or a lost link it
  // is 0, since those already explain the rest. For example, 254 addresses with 250 asked gives 4.
  return Scanned{std::move(heard.pairs),
                 cut || link_down ? 0 : schedule.size() - schedule.asked(), cut,
                 link_down};
}

// What --save merges into its file once every segment is scanned.
struct Saving {
  // One entry per heard host across all segments, in scan order, with HostColumn as its name
  // column and the segment's broadcast address.
  std::vector<HeardHost> heard;
  // The ScanHeader text of every segment that had hosts, concatenated in order for MergeHostFile.
  std::string headers;
};

// Puts resolved names on the hosts, feeds Saving when --save is set, prints conflicts as messages,
// then writes the hosts to standard output. The hosts are changed in place so that all three uses
// see the names.
void Report(const ScanSegment& segment, std::vector<ScanHost>& hosts,
            const std::map<std::uint32_t, std::string>& names,
            const ScanOptions& options, std::int64_t wall_ms, Saving& saving) {
  // A host with no entry in names keeps the name it already had.
  for (ScanHost& host : hosts) {
    if (const auto name = names.find(host.address); name != names.end()) {
      host.name = name->second;
    }
  }
  // A segment with no hosts adds no header and no entries to what is saved.
  if (!options.save.empty() && !hosts.empty()) {
    saving.headers += ScanHeader(segment, wall_ms);
    for (const ScanHost& host : hosts) {
      saving.heard.push_back({host.mac, host.address, HostColumn(host),
                              FormatIpv4(segment.broadcast)});
    }
  }
  for (const std::string& conflict : ConflictMessages(hosts)) {
    PrintMessage(conflict);
  }
  // JSON mode writes no header; with no hosts it writes an empty string.
  if (options.json) {
    std::string text;
    for (const ScanHost& host : hosts)
      text += JsonLine(HostJson(segment, host));
    WriteOut(text);
  } else {
    WriteOut(ScanHeader(segment, wall_ms) + ScanLines(segment, hosts));
  }
}

// Scans each segment of the plan in turn and reports what answered.
int ScanAll(const ScanOptions& options, const ScanPlan& plan, Saving& saving) {
  // The plan's notes are printed first, so they come before any segment's output.
  for (const std::string& note : plan.notes) PrintMessage(note);
  std::size_t found = 0;
  std::size_t unasked = 0;
  bool cut = false;
  // Ctrl+C stops the asking, not the report of what was heard.
  sys::NoteInterrupts();
  // Set when a segment is skipped as down or gone, or is lost during its scan. It makes the exit
  // kExitFailed even if hosts answered on other segments.
  bool link_trouble = false;
  // Segments run one after another, each with its own name lookups and its own report.
  for (const ScanSegment& segment : plan.segments) {
    // Up without a carrier, nothing can answer: say so, not "no host".
    if (const sys::LinkState link = sys::StateOf(LinkOf(segment));
        link != sys::LinkState::kUp) {
      // A link in kDown is reported as having no carrier; any other state that is not up is
      // reported as gone.
      PrintMessage(
          Format(link == sys::LinkState::kDown
                     ? Tr("{0} has no carrier (a cable out, or the port at the "
                          "other end down): nothing on it can answer")
                     : Tr("{0} is gone"),
                 Escaped(segment.interface_name)));
      link_trouble = true;
      continue;
    }
    // The wall time before the scan, used for this segment's header.
    const std::int64_t wall_ms = WallMs();
    sys::NameLookups names;
    // The start time, used to work out how much of the name budget the scan itself took.
    const std::int64_t start = sys::NowUs();
    Result<Scanned> scanned =
        Scan(segment, plan.settings, options.verbose, names);
    // A scanner that cannot open, or a refused asking, stops the whole command. Segments already
    // reported stay printed, and Save still runs with kExitFailed.
    if (!scanned) {
      PrintMessage(scanned.error());
      return kExitFailed;
    }
    unasked += scanned->unasked;
    // Assigned rather than or-ed, because a cut segment breaks the loop right after its report.
    cut = scanned->cut;
    std::vector<ScanHost> hosts = scanned->heard.Hosts();
    found += hosts.size();
    // The names had the scan's time; those still missing get what is
    // left of their budget, and never less than a moment.
    const std::int64_t spent_ms = (sys::NowUs() - start) / 1000;
    // Names get what is left of kScanNamesBudgetMs after the scan, but never less than
    // kScanNamesAfterMs, and only that minimum after an interrupt. For example, with a 3000 ms
    // budget, 2400 ms spent leaves 600 ms, while 3500 ms spent gives the minimum.
    const auto wait_ms = static_cast<int>(
        cut ? kScanNamesAfterMs
            : std::max<std::int64_t>(kScanNamesAfterMs,
                                     kScanNamesBudgetMs - spent_ms));
    // What was heard is reported even after an interrupt, before the loop stops.
    Report(segment, hosts, names.Collect(wait_ms), options, wall_ms, saving);
    if (cut) break;
    if (scanned->link_down) {
      PrintMessage(Format(
          TrN("{0} went down during the scan: {1} host was heard before, "
              "the rest of its range was not asked",
              "{0} went down during the scan: {1} hosts were heard "
              "before, "
              "the rest of its range was not asked",
              hosts.size()),
          Escaped(segment.interface_name), hosts.size()));
      link_trouble = true;
    }
  }
  // An interrupt takes precedence over unasked addresses and link trouble. found counts the hosts
  // of every reported segment, the interrupted one included.
  if (cut) {
    PrintMessage(
        Format(TrN("the scan was interrupted: {0} host was heard before it "
                   "stopped, "
                   "the rest of the range was not asked",
                   "the scan was interrupted: {0} hosts were heard before it "
                   "stopped, the rest of the range was not asked",
                   found),
               found));
    return kExitFailed;
  }
  if (unasked > 0) {
    // Never a silent "down" for an address that was not asked.
    PrintMessage(Format(TrN("{0} address was not asked: the system took no "
                            "more requests in time (try a lower --rate)",
                            "{0} addresses were not asked: the system took no "
                            "more requests in time (try a lower --rate)",
                            unasked),
                        unasked));
    return kExitFailed;
  }
  // Link trouble fails the command even when hosts answered elsewhere, but only after every report
  // has been made.
  if (link_trouble) return kExitFailed;
  if (found == 0) PrintMessage(Tr("no host answered"));
  // Success needs at least one host from any segment. A plan with no segments ends here with "no
  // host answered" and kExitFailed.
  return found > 0 ? kExitOk : kExitFailed;
}

}  // namespace

namespace {

// The --save file as it is now: empty when there is none yet.
Result<std::string> ReadSaved(const std::string& path) {
  // A file that cannot be read and does not exist reads as empty, so --save can create it. Any
  // other result, success or failure, goes to TargetFileText with the path.
  Result<std::string> contents = sys::ReadWholeFile(path, kMaxTargetFileBytes);
  if (!contents && !sys::PathExists(path)) return std::string();
  return TargetFileText(std::move(contents), path);
}

// Merges what was heard into the --save file, read again now: it may have
// been edited during the scan. The exit status after `status`.
int Save(const ScanOptions& options, const Saving& saving, int status) {
  // With nothing heard, the file is left untouched, no summary is printed, and status passes
  // through unchanged.
  if (saving.heard.empty()) return status;
  const std::string& path = options.save;
  Result<std::string> contents = ReadSaved(path);
  if (!contents) {
    PrintMessage(contents.error());
    return kExitFailed;
  }
  // The names the file's lines use, so their current addresses can be looked up before the merge.
  Result<std::vector<std::string>> names = HostFileNames(*contents, path);
  if (!names) {
    PrintMessages(names.error());
    return kExitFailed;
  }
  // Where the lines' names lead now, all asked at once, briefly.
  sys::SystemLookups system;
  // All names are resolved in parallel within kScanNamesBudgetMs; found holds one result per name,
  // in the same order.
  sys::ParallelLookups lookups(system, sys::ResolveIpv4);
  const std::vector<Result<std::uint32_t>> found =
      lookups.ResolveAll(*names, kScanNamesBudgetMs);
  std::map<std::string, std::uint32_t, std::less<>> resolved;
  for (std::size_t i = 0; i < names->size(); ++i) {
    // Unresolved names are left out of the map; for a duplicate name, emplace keeps the first
    // address.
    if (found[i]) resolved.emplace((*names)[i], *found[i]);
  }
  // MergeHostFile combines the heard hosts, resolved addresses and headers into new contents,
  // counts of added and updated entries, and the moved messages.
  Result<MergedHostFile> merged =
      MergeHostFile(*contents, path, saving.heard, resolved, saving.headers);
  if (!merged) {
    PrintMessages(merged.error());
    return kExitFailed;
  }
  for (const std::string& moved : merged->moved) PrintMessage(moved);
  // The file is rewritten only when the merge changed it, but the summary is printed either way.
  if (merged->contents != *contents) {
    if (Result<void> written = sys::SaveWholeFile(path, merged->contents);
        !written) {
      PrintMessage(written.error());
      return kExitFailed;
    }
  }
  PrintMessage(Format(Tr("{0}: {1} added, {2} updated"), path, merged->added,
                      merged->updated));
  return status;
}

}  // namespace

// Checks --save before any interface work, so a bad save file ends with kExitUsage and nothing
// sent. It then plans from the interface list and runs ScanAll, and Save settles the final status.
int RunScan(const ScanOptions& options) {
  // A file that cannot be merged into is said before anything is sent.
  if (options.save == "-") {
    PrintMessage(
        Tr("--save merges into a file, not standard output: give "
           "its path"));
    return kExitUsage;
  }
  if (!options.save.empty()) {
    // The same read and name check that Save makes later, done here only to fail early; these
    // contents are discarded and read again after the scan.
    Result<std::string> contents = ReadSaved(options.save);
    if (contents) {
      Result<std::vector<std::string>> names =
          HostFileNames(*contents, options.save);
      // A failure to get the names replaces the contents, so a single error path prints either
      // problem.
      if (!names) contents = Fail(names.error());
    }
    if (!contents) {
      PrintMessages(contents.error());
      return kExitUsage;
    }
  }
  // A failure to list interfaces is a system failure, reported as kExitFailed rather than a usage
  // error.
  Result<std::vector<ListedInterface>> interfaces = sys::ListInterfaces();
  if (!interfaces) {
    PrintMessage(interfaces.error());
    return kExitFailed;
  }
  return RunPlanned(MakeScanPlan(options, *interfaces, sys::InterfaceToward),
                    [&](const ScanPlan& plan) {
                      // Saving lives outside ScanAll, so what it gathered survives a later
                      // segment's failure and is still merged.
                      Saving saving;
                      return Save(options, saving,
                                  ScanAll(options, plan, saving));
                    });
}

namespace {

// The about text comes from this build's platform table.
CommandHelp ScanHelp() {
  return {Tr(help::kTexts.scan_about),
          Tr("Exit status: 0 a host answered; 1 none did, or the system "
             "failed; 2 a usage or input error, nothing sent.")};
}

// Registers scan's options. The numeric help texts are formatted from the same constants that set
// each option's default and limits.
void AddOptions(OptionAdder& scan, ScanOptions& options) {
  scan.Add("RANGE", options.ranges,
           Tr("an IPv4 subnet (192.0.2.0/24) or address on a directly "
              "connected subnet"));
  AddInterface(scan, options.interface_name, Tr(help::kTexts.scan_interface));
  AddRate(scan, options.rate, kMaxScanRate, kDefaultScanRate);
  scan.Add("--retries", options.retries,
           Format(Tr("ask a silent address N more times, {0} to {1} "
                     "(default {2})"),
                  0, kMaxScanRetries, kDefaultScanRetries))
      .Type("N");
  scan.Add("--reply-timeout", options.reply_ms,
           Format(Tr("wait MS for each reply, {0} to {1} (default {2})"), 1,
                  kMaxScanTryMs, kDefaultScanTryMs))
      .Type("MS");
  scan.Flag("--large", options.large,
            Format(Tr("allow a RANGE (or subnet) wider than a /{0}, up to "
                      "a /{1}"),
                   kWidestPrefixWithoutLarge, kWidestScanPrefix));
  scan.Add("--save", options.save,
           Tr("merge the hosts that answered into the host file FILE: a "
              "known MAC keeps its name and takes the new destination, a "
              "new one is added; the rest of the file is kept"))
      .Type("FILE");
  AddJson(scan, options.json, Tr("one JSON object a host"));
  AddVerbose(scan, options.verbose, Tr("say what is asked, and how"));
}

}  // namespace

// Ties the scan field of CommandLine to AddOptions, RunScan and ScanHelp under the name "scan".
extern const Command kScanCommand =
    CommandOf<&CommandLine::scan, AddOptions, RunScan>("scan", ScanHelp);

}  // namespace qitong::cli
