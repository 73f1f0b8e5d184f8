#include "cli/send.h"

#include <cstdio>
#include <map>
#include <memory>
#include <optional>

#include "cli/frames.h"
#include "cli/message.h"
#include "cli/parse.h"
#include "cli/system.h"
#include "cli/targets.h"

namespace qitong::cli {
namespace {

constexpr std::uint32_t kLimitedBroadcast = 0xFFFFFFFF;
constexpr MacAddress kBroadcastMac = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr int kProbeTimeoutMs = 1000;
constexpr int kProbePauseMs = 500;

// One packet to send, kept small: its text and bytes are made when needed.
struct Outgoing {
  MacAddress mac{};
  std::uint32_t address = 0;
  std::uint16_t port = 0;
  const std::string* host = nullptr;  // the ethers name it was looked up by
};

struct WaitTarget {
  std::string text;  // "HOST:PORT"
  std::uint32_t address = 0;
  std::uint16_t port = kDefaultWaitPort;
  std::int64_t timeout_ms = 0;
};

// Everything `send` will do, worked out before anything is sent.
struct Plan {
  sys::Transport transport = sys::Transport::kUdp4;
  std::optional<sys::Interface> interface;
  // Outgoing::host points into these.
  std::vector<TargetList> lists;
  std::vector<Outgoing> datagrams;
  std::vector<std::uint8_t> password;
  int count = 1;
  std::int64_t interval_ms = 0;
  std::optional<WaitTarget> wait;
};

std::string Endpoint(std::uint32_t address, std::uint16_t port) {
  return FormatIpv4(address) + ":" + std::to_string(port);
}

// Collects the errors of the checks; any one of them stops the command
// before it sends.
class Problems {
 public:
  void Add(std::string text) { lines_.push_back(std::move(text)); }
  void Add(const std::vector<std::string>& lines) {
    lines_.insert(lines_.end(), lines.begin(), lines.end());
  }
  bool empty() const { return lines_.empty(); }
  void PrintAll() const {
    for (const std::string& line : lines_) PrintMessage(line);
  }

 private:
  std::vector<std::string> lines_;
};

std::optional<std::int64_t> Number(const std::string& text, const char* what,
                                   std::int64_t min, std::int64_t max,
                                   Problems& problems) {
  Parsed<std::int64_t> value = ParseInteger(text, what, min, max);
  if (!value) problems.Add(value.error);
  return value.value;
}

// Resolves each distinct host once.
class Resolver {
 public:
  std::optional<std::uint32_t> Resolve(const std::string& host,
                                       const std::string& where,
                                       Problems& problems) {
    auto found = cache_.find(host);
    if (found == cache_.end()) {
      found = cache_.emplace(host, sys::ResolveIpv4(host)).first;
    }
    if (!found->second) problems.Add(where + found->second.error);
    return found->second.value;
  }

 private:
  std::map<std::string, Parsed<std::uint32_t>> cache_;
};

std::optional<Plan> MakePlan(const SendOptions& options, Problems& problems) {
  Plan plan;
  plan.transport = options.raw    ? sys::Transport::kRaw
                   : options.ipv6 ? sys::Transport::kUdp6
                                  : sys::Transport::kUdp4;
  const bool udp4 = plan.transport == sys::Transport::kUdp4;
  if (options.raw && options.ipv6) {
    problems.Add("--raw and --ipv6 exclude each other");
  }
  if ((options.raw || options.ipv6) && options.interface_name.empty()) {
    problems.Add(std::string(options.raw ? "--raw" : "--ipv6") +
                 " needs --interface NAME");
  }
  if (!udp4 && !options.to.empty()) {
    problems.Add("--to applies to IPv4 only, not with --raw or --ipv6");
  }
  if (options.raw && !options.port.empty()) {
    problems.Add("--port does not apply to --raw frames");
  }

  // Targets: the arguments, then each file in turn.
  plan.lists.push_back(ReadTargetArguments(options.targets));
  problems.Add(plan.lists.back().errors);
  for (const std::string& path : options.files) {
    const Parsed<std::string> contents = sys::ReadWholeFile(path);
    if (!contents) {
      problems.Add(contents.error);
      continue;
    }
    plan.lists.push_back(ReadTargetFile(
        *contents.value, path == "-" ? std::string("standard input") : path));
    problems.Add(plan.lists.back().errors);
  }
  std::size_t target_count = 0;
  for (const TargetList& list : plan.lists) {
    target_count += list.targets.size();
  }
  // An empty list is a mistake to report, not a success with nothing sent.
  if (target_count == 0 && problems.empty()) {
    problems.Add(options.files.empty()
                     ? "no target: give MAC addresses, host names or -f FILE"
                     : "no target in the files given");
  }

  std::uint16_t port = kDefaultPort;
  if (!options.port.empty()) {
    const Parsed<std::uint16_t> parsed = ParsePort(options.port, "--port");
    if (parsed) {
      port = *parsed.value;
    } else {
      problems.Add(parsed.error);
    }
  }
  if (auto count = Number(options.count, "--count", 1, kMaxCount, problems)) {
    plan.count = static_cast<int>(*count);
  }
  if (auto interval = Number(options.interval_ms, "--interval", 0,
                             kMaxIntervalMs, problems)) {
    plan.interval_ms = *interval;
  }
  if (!options.password.empty()) {
    Parsed<std::vector<std::uint8_t>> parsed = ParsePassword(options.password);
    if (parsed) {
      plan.password = std::move(*parsed.value);
    } else {
      problems.Add(parsed.error);
    }
  }

  if (!options.interface_name.empty()) {
    Parsed<sys::Interface> found = sys::FindInterface(options.interface_name);
    if (found) {
      plan.interface = std::move(found.value);
      if (options.raw && !plan.interface->mac) {
        problems.Add(options.interface_name +
                     " has no Ethernet address for --raw frames");
      }
    } else {
      problems.Add("--interface: " + found.error);
    }
  }

  Resolver resolver;
  std::uint32_t address = kLimitedBroadcast;
  if (!options.to.empty()) {
    if (auto resolved = resolver.Resolve(options.to, "--to: ", problems)) {
      address = *resolved;
    }
  } else if (udp4 && plan.interface) {
    // The interface's own directed broadcast: the packet stays on that
    // network even where 255.255.255.255 would follow another route.
    if (plan.interface->broadcast) {
      address = *plan.interface->broadcast;
    } else {
      problems.Add(plan.interface->name +
                   " has no IPv4 broadcast address; give --to ADDRESS");
    }
  }

  if (options.wait.empty() && !options.timeout_s.empty()) {
    problems.Add("--timeout applies to --wait only");
  }
  if (!options.wait.empty()) {
    Parsed<HostPort> wait = ParseHostPort(options.wait, "--wait");
    if (!wait) {
      problems.Add(wait.error);
    } else {
      WaitTarget target;
      target.port = wait.value->port.value_or(kDefaultWaitPort);
      target.text = wait.value->host + ":" + std::to_string(target.port);
      if (auto resolved =
              resolver.Resolve(wait.value->host, "--wait: ", problems)) {
        target.address = *resolved;
      }
      const std::string timeout_s = options.timeout_s.empty()
                                        ? std::string(kDefaultTimeoutS)
                                        : options.timeout_s;
      if (auto timeout =
              Number(timeout_s, "--timeout", 1, kMaxTimeoutS, problems)) {
        target.timeout_ms = *timeout * 1000;
      }
      plan.wait = target;
    }
  }

  plan.datagrams.reserve(target_count);
  for (const TargetList& list : plan.lists) {
    for (const Target& target : list.targets) {
      Outgoing out;
      if (target.mac) {
        out.mac = *target.mac;
      } else if (const std::optional<MacAddress> mac =
                     sys::LookUpEthers(target.host)) {
        out.mac = *mac;
        out.host = &target.host;
      } else {
        problems.Add((list.source.empty() ? "" : Origin(list, target) + ": ") +
                     Quoted(target.host) + " is not a MAC address (" +
                     std::string(kMacForms) +
                     ") nor a host name in /etc/ethers");
        continue;
      }
      out.address = address;
      out.port = port;
      if (target.destination) {
        if (!udp4) {
          problems.Add(Origin(list, target) +
                       ": a destination per line applies to IPv4 only");
          continue;
        }
        const auto resolved = resolver.Resolve(
            target.destination->host, Origin(list, target) + ": ", problems);
        if (!resolved) continue;
        out.address = *resolved;
        out.port = target.destination->port.value_or(port);
      }
      plan.datagrams.push_back(out);
    }
  }
  if (!problems.empty()) return std::nullopt;
  return plan;
}

std::string Label(const Outgoing& out) {
  return FormatMac(out.mac) + (out.host ? " (" + *out.host + ")" : "");
}

std::string Destination(const Plan& plan, const Outgoing& out) {
  switch (plan.transport) {
    case sys::Transport::kUdp6:
      return "[ff02::1%" + plan.interface->name +
             "]:" + std::to_string(out.port);
    case sys::Transport::kRaw:
      return plan.interface->name + " " + FormatMac(kBroadcastMac) +
             " type 0x0842";
    case sys::Transport::kUdp4:
      break;
  }
  return Endpoint(out.address, out.port);
}

// The datagram's payload, or for --raw the whole frame.
std::string Bytes(const Plan& plan, const Outgoing& out) {
  std::string packet = MagicPacket(out.mac, plan.password);
  if (plan.transport != sys::Transport::kRaw) return packet;
  return EthernetFrame(kBroadcastMac, *plan.interface->mac, packet);
}

void PrintDryRun(const Plan& plan) {
  std::string text;
  for (int round = 0; round < plan.count; ++round) {
    for (const Outgoing& out : plan.datagrams) {
      const std::string bytes = Bytes(plan, out);
      text += "would send " + std::to_string(bytes.size()) + " bytes to " +
              Destination(plan, out) + " for " + Label(out) + "\n" +
              HexDump(bytes);
    }
    if (round + 1 < plan.count && plan.interval_ms > 0) {
      text += "then pause " + std::to_string(plan.interval_ms) + " ms\n";
    }
  }
  if (plan.wait) {
    text += "then wait up to " + std::to_string(plan.wait->timeout_ms / 1000) +
            " s for " + plan.wait->text + " to accept a TCP connection\n";
  }
  WriteOut(text);
}

int WaitForHost(const WaitTarget& wait) {
  const bool terminal = sys::StderrIsTerminal();
  const std::int64_t start = sys::NowMs();
  const std::int64_t deadline = start + wait.timeout_ms;
  auto seconds = [](std::int64_t ms) {
    char text[32];
    static_cast<void>(std::snprintf(text, sizeof(text), "%.1f s",
                                    static_cast<double>(ms) / 1e3));
    return std::string(text);
  };
  for (;;) {
    const std::int64_t now = sys::NowMs();
    if (terminal) {
      WriteErr("\rqitong-wol: waiting for " + wait.text + " ... " +
               seconds(now - start) + "   ");
    }
    const std::int64_t left = deadline - now;
    const int attempt =
        static_cast<int>(std::min<std::int64_t>(left, kProbeTimeoutMs));
    if (attempt > 0 && sys::TryConnect(wait.address, wait.port, attempt) ==
                           sys::Probe::kAccepted) {
      if (terminal) WriteErr("\r\033[K");
      PrintMessage(wait.text + " is up after " + seconds(sys::NowMs() - start));
      return kExitOk;
    }
    if (sys::NowMs() >= deadline) break;
    sys::SleepMs(
        std::min<std::int64_t>(kProbePauseMs, deadline - sys::NowMs()));
  }
  if (terminal) WriteErr("\r\033[K");
  PrintMessage(wait.text + " did not accept a TCP connection within " +
               std::to_string(wait.timeout_ms / 1000) + " s");
  return kExitFailed;
}

}  // namespace

int RunSend(const SendOptions& options) {
  if (const std::optional<std::string> why = sys::WhyNoFrames();
      why && options.raw) {
    PrintMessage(*why + "; send UDP instead");
    return kExitUsage;
  }
  Problems problems;
  const std::optional<Plan> plan = MakePlan(options, problems);
  if (!plan) {
    problems.PrintAll();
    return kExitUsage;
  }
  if (options.dry_run) {
    PrintDryRun(*plan);
    return kExitOk;
  }
  Parsed<std::unique_ptr<sys::Sender>> sender = sys::OpenSender(
      plan->transport, plan->interface ? &*plan->interface : nullptr);
  if (!sender) {
    PrintMessage(sender.error);
    return kExitFailed;
  }
  sys::Sender& socket = **sender.value;
  int failures = 0;
  std::string verbose;
  for (int round = 0; round < plan->count; ++round) {
    if (round > 0) sys::SleepMs(plan->interval_ms);
    for (const Outgoing& out : plan->datagrams) {
      const std::string bytes = Bytes(*plan, out);
      const std::string error = socket.Send(out.address, out.port, bytes);
      if (!error.empty()) {
        ++failures;
        PrintMessage("cannot send to " + Destination(*plan, out) + " for " +
                     Label(out) + ": " + error);
      } else if (options.verbose) {
        verbose = "sent " + std::to_string(bytes.size()) + " bytes to " +
                  Destination(*plan, out) + " for " + Label(out);
        if (socket.local_port() != 0) {
          verbose += " from port " + std::to_string(socket.local_port());
        }
        verbose += "\n";
        WriteOut(verbose);
      }
    }
  }
  if (failures > 0) return kExitFailed;
  if (plan->wait) return WaitForHost(*plan->wait);
  return kExitOk;
}

}  // namespace qitong::cli
