#include "cli/sys/scan.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "cli/commands/commands.h"
#include "cli/commands/platform_help.h"
#include "cli/core/exit_status.h"
#include "cli/core/ipv4.h"
#include "cli/core/options.h"
#include "cli/core/probe_schedule.h"
#include "cli/core/scan_plan.h"
#include "cli/core/scan_report.h"
#include "cli/output/message.h"
#include "cli/sys/clock.h"
#include "cli/sys/interfaces.h"
#include "cli/sys/name_lookups.h"
#include "cli/sys/terminal.h"
#include "cli/util/translate.h"

namespace qitong::cli {
namespace {

using nlohmann::json;

// After the last address is judged: a second MAC for one address comes
// within this of the first on any LAN.
constexpr std::int64_t kLingerUs = 100'000;
// The kernel asks in its own time: a fresh entry gives up after 3 s, one
// it knew but has not confirmed lately waits 5 s first.
constexpr std::int64_t kNeighbourTryUs = 9'000'000;
// Progress is worth showing for what takes longer than this.
constexpr std::int64_t kProgressAfterUs = 1'000'000;
// A terminal needs no more than this.
constexpr std::int64_t kProgressEveryUs = 100'000;

std::int64_t WallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string JsonLine(const ScanSegment& segment, const ScanHost& host) {
  const json line = {
      {"mac", FormatMac(host.mac)},
      {"address", FormatIpv4(host.address)},
      // name only when usable; the lookup's answer, whatever it was, apart.
      {"name", UsableName(host) ? json(*UsableName(host)) : json(nullptr)},
      {"raw_name", host.name.empty() ? json(nullptr) : json(host.name)},
      {"broadcast", FormatIpv4(segment.broadcast)},
      {"interface", segment.interface_name},
      {"conflict", host.conflict},
  };
  return line.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

// (address, MAC), as they came.
using Replies = std::vector<std::pair<std::uint32_t, MacAddress>>;

// Asks every address of the segment; the (address, MAC) pairs that came.
Result<Replies> Scan(const ScanSegment& segment, ProbeSettings settings,
                     bool verbose, sys::NameLookups& names) {
  Result<std::unique_ptr<sys::Scanner>> opened =
      sys::OpenScanner({segment.index, segment.source, segment.mac});
  if (!opened) return Fail(opened.error());
  sys::Scanner& scanner = **opened;
  if (scanner.way() == sys::ScanWay::kNeighbour) {
    // The kernel retries on its own, and says when it has given up.
    settings.tries = 1;
    settings.try_us = std::max(settings.try_us, kNeighbourTryUs);
  }
  const std::vector<std::uint32_t>& addresses = segment.addresses;
  settings.deadline_us = ScanDeadlineUs(addresses.size(), settings);
  if (verbose) {
    PrintMessage(Format(
        TrN("scanning {0} address of {1} on {2} by {3}",
            "scanning {0} addresses of {1} on {2} by {3}", addresses.size()),
        addresses.size(), FormatCidr(segment.network, segment.prefix),
        Escaped(segment.interface_name), sys::WayText(scanner.way())));
  }
  const std::int64_t start = sys::NowUs();
  const bool progress =
      sys::StderrIsTerminal() &&
      static_cast<std::int64_t>(addresses.size()) * settings.pace_us >
          kProgressAfterUs;
  ProbeSchedule schedule(addresses, settings, start);
  Replies replies;
  std::size_t asked = 0;
  std::string shown;
  std::int64_t shown_at = 0;
  std::int64_t linger_until = 0;
  for (;;) {
    std::int64_t now = sys::NowUs();
    schedule.Advance(now);
    while (const std::optional<ProbeRequest> request = schedule.Next(now)) {
      scanner.Ask(addresses[request->index]);
      if (request->attempt == 0) ++asked;
      now = sys::NowUs();
    }
    if (schedule.finished()) {
      if (linger_until == 0) linger_until = now + kLingerUs;
      if (now >= linger_until) break;
    }
    if (progress && now - shown_at >= kProgressEveryUs) {
      shown_at = now;
      const std::string line =
          "\rqitong-wol: " +
          Format(Tr("scanning {0}: {1} of {2} asked, {3} answered"),
                 FormatCidr(segment.network, segment.prefix), asked,
                 addresses.size(), schedule.up()) +
          " ";
      if (line != shown) WriteErr(line);
      shown = line;
    }
    const std::int64_t wake =
        linger_until != 0 ? linger_until : schedule.WakeUs();
    std::vector<sys::ScanReply> got = scanner.Wait(wake);
    if (std::optional<std::string> why = scanner.Refusal()) {
      if (!shown.empty()) WriteErr("\r\033[K");
      return Fail(std::move(*why));
    }
    for (const sys::ScanReply& reply : got) {
      const auto at =
          std::lower_bound(addresses.begin(), addresses.end(), reply.address);
      if (at == addresses.end() || *at != reply.address) continue;
      const auto index = static_cast<std::size_t>(at - addresses.begin());
      const std::uint32_t tries = schedule.verdict(index).tries;
      if (tries == 0) continue;  // not asked yet: its own turn will come
      if (reply.gave_up) {
        schedule.GiveUp(index);
        continue;
      }
      replies.emplace_back(reply.address, reply.mac);
      names.Add(reply.address);
      static_cast<void>(
          schedule.Answer({index, tries - 1}, reply.address, reply.at_us));
    }
  }
  if (!shown.empty()) WriteErr("\r\033[K");
  return replies;
}

void Report(const ScanSegment& segment, std::vector<ScanHost>& hosts,
            const std::map<std::uint32_t, std::string>& names,
            const ScanOptions& options, std::int64_t wall_ms) {
  for (ScanHost& host : hosts) {
    if (const auto name = names.find(host.address); name != names.end()) {
      host.name = name->second;
    }
  }
  for (const ScanHost& host : hosts) {
    if (host.conflict &&
        (&host == hosts.data() || (&host - 1)->address != host.address)) {
      std::string macs;
      for (const ScanHost& other : hosts) {
        if (other.address == host.address) {
          macs += (macs.empty() ? "" : ", ") + FormatMac(other.mac);
        }
      }
      PrintMessage(Format(Tr("address conflict: {0} is answered for by {1}"),
                          FormatIpv4(host.address), macs));
    }
  }
  if (options.json) {
    std::string text;
    for (const ScanHost& host : hosts) text += JsonLine(segment, host);
    WriteOut(text);
  } else {
    WriteOut(ScanHeader(segment, wall_ms) + ScanLines(segment, hosts));
  }
}

}  // namespace

int RunScan(const ScanOptions& options) {
  Result<std::vector<NetworkInterface>> interfaces = sys::ListInterfaces();
  if (!interfaces) {
    PrintMessage(interfaces.error());
    return kExitFailed;
  }
  const Result<ScanPlan> plan =
      MakeScanPlan(options, *interfaces, sys::InterfaceToward);
  if (!plan) {
    PrintMessages(plan.error());
    return kExitUsage;
  }
  for (const std::string& note : plan->notes) PrintMessage(note);
  std::size_t found = 0;
  for (const ScanSegment& segment : plan->segments) {
    const std::int64_t wall_ms = WallMs();
    sys::NameLookups names;
    const std::int64_t start = sys::NowUs();
    Result<Replies> replies =
        Scan(segment, plan->settings, options.verbose, names);
    if (!replies) {
      PrintMessage(replies.error());
      return kExitFailed;
    }
    std::vector<ScanHost> hosts = FoundHosts(std::move(*replies));
    found += hosts.size();
    // The names had the scan's time; those still missing get what is
    // left of their budget, and never less than a moment.
    const std::int64_t spent_ms = (sys::NowUs() - start) / 1000;
    const auto wait_ms = static_cast<int>(std::max<std::int64_t>(
        kScanNamesAfterMs, kScanNamesBudgetMs - spent_ms));
    Report(segment, hosts, names.Collect(wait_ms), options, wall_ms);
  }
  if (found == 0) PrintMessage(Tr("no host answered"));
  return found > 0 ? kExitOk : kExitFailed;
}

namespace {

void AddOptions(OptionAdder& scan, CommandLine& line) {
  ScanOptions& options = line.scan;
  scan.Add("RANGE", options.ranges,
           Tr("an IPv4 subnet (192.0.2.0/24) or address on a directly "
              "connected subnet"));
  scan.Add("-i,--interface", options.interface_name, help::ScanInterface())
      .Type("NAME");
  scan.Add("--rate", options.rate,
           Format(Tr("at most N requests a second, {0} to {1} "
                     "(default {2})"),
                  1, kMaxScanRate, kDefaultScanRate))
      .Type("N");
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
  scan.Flag("-j,--json", options.json, Tr("one JSON object a host"));
  scan.Flag("-v,--verbose", options.verbose, Tr("say what is asked, and how"));
}

}  // namespace

extern const Command kScanCommand = {
    "scan", help::ScanAbout,
    TrNoop(
        "Exit status: 0 a host answered; 1 none did, or the system failed; 2 "
        "a usage or input error, nothing sent."),
    AddOptions, [](const CommandLine& line) { return RunScan(line.scan); }};

}  // namespace qitong::cli
