/*
 * Turns the send options into a SendPlan of outgoing packets. MakeSendPlan runs the readers in a
 * fixed order, each filling part of the one plan and adding to one shared Problems, so every
 * mistake is reported together and a plan is returned only when there is none. The interface is
 * read before the address, which may need its broadcast. One Resolver serves --to, --wait and
 * per-line destinations, so each name is looked up once. Label, Destination and Bytes then
 * describe and build each Outgoing for the sender.
 */
#include "cli/core/send_plan.h"

#include <map>
#include <utility>

#include "cli/core/host_files.h"
#include "cli/core/ipv4.h"
#include "cli/core/packets.h"
#include "cli/core/platform.h"
#include "cli/util/problems.h"
#include "cli/util/translate.h"

namespace qitong::cli {
namespace {

constexpr MacAddress kBroadcastMac = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Resolves each distinct host once.
class Resolver {
 public:
  explicit Resolver(Lookups& lookups) : lookups_(lookups) {}
  std::optional<std::uint32_t> Resolve(const std::string& host,
                                       const std::string& where,
                                       Problems& problems) {
    // Failures are cached too: a host that failed once is not looked up again, but each use adds
    // its own problem, prefixed by that use's where.
    auto found = cache_.find(host);
    if (found == cache_.end()) {
      found = cache_.emplace(host, lookups_.ResolveIpv4(host)).first;
    }
    if (!found->second) problems.Add(where + found->second.error());
    return found->second ? std::optional<std::uint32_t>(*found->second)
                         : std::nullopt;
  }

 private:
  Lookups& lookups_;
  std::map<std::string, Result<std::uint32_t>> cache_;
};

// The rules between the transport's options.
Transport ReadTransport(const SendOptions& options, Problems& problems) {
  // --raw wins over --ipv6 in the value returned; the clash between them is still reported below.
  const Transport transport = options.raw    ? Transport::kRaw
                              : options.ipv6 ? Transport::kUdp6
                                             : Transport::kUdp4;
  // The option that sends frames, for the messages.
  const char* frames = options.raw ? "--raw" : "--also-raw";
  if (options.raw && options.also_raw) {
    problems.Add(Tr("--raw and --also-raw exclude each other"));
  }
  if ((options.raw || options.also_raw) && options.ipv6) {
    problems.Add(Format(Tr("{0} and --ipv6 exclude each other"), frames));
  }
  if ((options.raw || options.also_raw || options.ipv6) &&
      options.interface_name.empty()) {
    // Names --ipv6 only when neither frame option was given.
    problems.Add(Format(Tr("{0} needs --interface NAME"),
                        options.raw || options.also_raw ? frames : "--ipv6"));
  }
  // --also-raw keeps kUdp4, so --to is allowed with it.
  if (transport != Transport::kUdp4 && !options.to.empty()) {
    problems.Add(Tr("--to applies to IPv4 only, not with --raw or --ipv6"));
  }
  if (options.raw && !options.port.empty()) {
    problems.Add(Tr("--port does not apply to --raw frames"));
  }
  return transport;
}

// The arguments, then each file in turn; an empty list is a mistake to
// report, not a success with nothing sent.
void ReadTargets(const SendOptions& options, Lookups& lookups, SendPlan& plan,
                 Problems& problems) {
  // The arguments always make the first list, even an empty one.
  plan.lists.push_back(ReadTargetArguments(options.targets));
  problems.Add(plan.lists.back().errors);
  for (const std::string& path : options.files) {
    // Standard input holds the password then; ReadPassword refuses both.
    if (path == "-" && options.password_file == "-") continue;
    const std::string name = path == "-" ? Tr("standard input") : path;
    const std::optional<std::string> contents = ValueOrProblem(
        TargetFileText(lookups.ReadWholeFile(path, kMaxTargetFileBytes), name),
        problems);
    if (!contents) continue;
    plan.lists.push_back(ReadTargetFile(*contents, name));
    problems.Add(plan.lists.back().errors);
  }
  std::size_t count = 0;
  for (const TargetList& list : plan.lists) count += list.targets.size();
  // Only said when nothing else went wrong, so an unreadable or faulty file does not also bring
  // "no target".
  if (count == 0 && problems.empty()) {
    problems.Add(options.files.empty()
                     ? Tr("no target: give MAC addresses, host names or -f "
                          "FILE")
                     : Tr("no target in the files given"));
  }
}

void ReadRepeats(const SendOptions& options, SendPlan& plan,
                 Problems& problems) {
  // A bad value leaves the plan's default in place and adds its problem.
  if (auto count = Number(options.count, "--count", 1, kMaxCount, problems)) {
    plan.count = static_cast<int>(*count);
  }
  if (auto interval = Number(options.interval_ms, "--interval", 0,
                             kMaxIntervalMs, problems)) {
    plan.interval_ms = *interval;
  }
}

// The SecureOn password, from --password or, kept out of the process list,
// from --password-file. Its text is never shown in a message.
void ReadPassword(const SendOptions& options, Lookups& lookups, SendPlan& plan,
                  Problems& problems) {
  // Giving both is refused before either is read.
  if (!options.password.empty() && !options.password_file.empty()) {
    problems.Add(Tr("--password and --password-file exclude each other"));
    return;
  }
  if (!options.password.empty()) {
    if (auto password =
            ValueOrProblem(ParsePassword(options.password), problems)) {
      plan.password = std::move(*password);
    }
    return;
  }
  if (options.password_file.empty()) return;
  const std::string& path = options.password_file;
  const std::string name = path == "-" ? Tr("standard input") : Quoted(path);
  // Checked before anything is read from standard input.
  for (const std::string& file : options.files) {
    if (path == "-" && file == "-") {
      problems.Add(
          Tr("--password-file - and --file - cannot both read "
             "standard input"));
      return;
    }
  }
  const std::string where = "--password-file " + name;
  // ReadWholeFile's own messages name the file and the reason, not what
  // it holds.
  std::optional<std::string> text =
      ValueOrProblem(lookups.ReadWholeFile(path, kMaxPasswordFileBytes),
                     problems, "--password-file: ");
  if (!text) return;
  // A text over the bound is refused whole, never cut to size.
  if (text->size() > kMaxPasswordFileBytes) {
    problems.Add(Format(Tr("{0} is larger than {1} bytes, too large for a "
                           "password"),
                        where, kMaxPasswordFileBytes));
    return;
  }
  // One line, as an editor or "echo" writes it.
  if (text->ends_with('\n')) text->pop_back();
  // One trailing newline is stripped, then one carriage return: "pw\r\n" gives "pw", while
  // "pw\n\n" leaves "pw\n" for ParsePassword to judge.
  if (text->ends_with('\r')) text->pop_back();
  // A file holding only a line ending is empty by now.
  if (text->empty()) {
    problems.Add(Format(Tr("{0} holds no password"), where));
    return;
  }
  if (auto password = ValueOrProblem(ParsePassword(*text, where), problems)) {
    plan.password = std::move(*password);
  }
}

void ReadInterface(const SendOptions& options, Lookups& lookups, SendPlan& plan,
                   Problems& problems) {
  plan.chosen = ChosenInterface(options.interface_name, lookups, problems);
  // Frames need the interface's own MAC as their source, which Bytes reads.
  if (plan.chosen && (options.raw || options.also_raw) && !plan.chosen->mac) {
    problems.Add(Format(Tr("{0} has no Ethernet address for {1} frames"),
                        Escaped(options.interface_name),
                        options.raw ? "--raw" : "--also-raw"));
  }
}

// Where the packets go unless a file line says otherwise.
std::uint32_t ReadAddress(const SendOptions& options, const SendPlan& plan,
                          Resolver& resolver, Problems& problems) {
  if (!options.to.empty()) {
    // A failed --to still returns the limited broadcast, but its problem keeps the plan from being
    // returned.
    return resolver.Resolve(options.to, "--to: ", problems)
        .value_or(kLimitedBroadcast);
  }
  // IPv6, frames and the absence of --interface all use the limited broadcast here.
  if (plan.transport != Transport::kUdp4 || !plan.chosen) {
    return kLimitedBroadcast;
  }
  // The interface's own directed broadcast: the packet stays on that
  // network even where 255.255.255.255 would follow another route.
  if (!plan.chosen->broadcast) {
    problems.Add(Format(Tr("{0} has no IPv4 broadcast address; give --to "
                           "ADDRESS"),
                        Escaped(plan.chosen->name)));
    return kLimitedBroadcast;
  }
  return *plan.chosen->broadcast;
}

void ReadWait(const SendOptions& options, Resolver& resolver, SendPlan& plan,
              Problems& problems) {
  if (options.wait.empty()) {
    // --timeout without --wait is reported as a mistake, not ignored.
    if (!options.timeout_s.empty()) {
      problems.Add(Tr("--timeout applies to --wait only"));
    }
    return;
  }
  const std::optional<HostPort> wait =
      ValueOrProblem(ParseHostPort(options.wait, "--wait"), problems);
  if (!wait) return;
  WaitTarget target;
  // The text keeps the host as written plus the port used, for messages.
  target.port = wait->port.value_or(kDefaultWaitPort);
  target.text = wait->host + ":" + std::to_string(target.port);
  if (auto resolved = resolver.Resolve(wait->host, "--wait: ", problems)) {
    target.address = *resolved;
  }
  // The default timeout goes through the same check as a given one; seconds become milliseconds.
  const std::string timeout_s = options.timeout_s.empty()
                                    ? std::to_string(kDefaultTimeoutS)
                                    : options.timeout_s;
  if (auto timeout =
          Number(timeout_s, "--timeout", 1, kMaxTimeoutS, problems)) {
    target.timeout_ms = *timeout * 1000;
  }
  // Set even if the host failed to resolve; that failure's problem stops the plan.
  plan.wait = target;
}

// Each target's MAC (a name looked up in the ethers database, then the
// host files) and where its packet goes.
void ResolveTargets(const SendOptions& options, std::uint32_t address,
                    std::uint16_t port, Lookups& lookups, Resolver& resolver,
                    SendPlan& plan, Problems& problems) {
  HostFiles host_files(lookups);
  bool told_file_errors = false;
  std::size_t count = 0;
  for (const TargetList& list : plan.lists) count += list.targets.size();
  // Two entries a target when --also-raw sends a frame beside each datagram.
  plan.datagrams.reserve(plan.also_raw ? 2 * count : count);
  for (const TargetList& list : plan.lists) {
    for (const Target& target : list.targets) {
      Outgoing out;
      // A host file's destination, unless --to says where; its messages
      // name the file's line.
      std::optional<HostPort> destination = target.destination;
      std::string where = Origin(list, target) + ": ";
      // The order is a literal MAC, then the ethers database, then the host files.
      if (target.mac) {
        out.mac = *target.mac;
      } else if (const std::optional<MacAddress> mac =
                     lookups.LookUpEthers(target.host)) {
        out.mac = *mac;
        // out.host points into plan.lists, which must not change while the datagrams are in use.
        out.host = &target.host;
      } else if (const HostLine* line = host_files.Find(target.host)) {
        out.mac = line->mac;
        out.host = &target.host;
        // A host file's destination applies only when the target names none, --to is not given and
        // the transport is UDP over IPv4; messages then name the host file's line.
        if (!destination && options.to.empty() &&
            plan.transport == Transport::kUdp4) {
          destination = line->destination;
          where = line->origin + ": ";
        }
      } else {
        problems.Add(
            (list.source.empty() ? "" : Origin(list, target) + ": ") +
            Format(Tr("{0} is not a MAC address ({1}) nor a host name in "
                      "{2}"),
                   Quoted(target.host), MacForms(), host_files.Where()));
        // The host files' own errors are added once, with the first name not found, not again for
        // each later one.
        if (!told_file_errors) problems.Add(host_files.Errors());
        told_file_errors = true;
        continue;
      }
      out.address = address;
      out.port = port;
      if (destination) {
        // A destination under IPv6 or frames is a problem, and that target gets no Outgoing.
        if (plan.transport != Transport::kUdp4) {
          problems.Add(Origin(list, target) + ": " +
                       Tr("a destination per line applies to IPv4 only"));
          continue;
        }
        const auto resolved =
            resolver.Resolve(destination->host, where, problems);
        if (!resolved) continue;
        out.address = *resolved;
        // A destination without a port keeps --port's value or the default.
        out.port = destination->port.value_or(port);
      }
      out.transport = plan.transport;
      plan.datagrams.push_back(out);
      // The same MAC and password again, as a frame; the copy keeps the UDP address and port,
      // which Destination ignores for kRaw.
      if (plan.also_raw) {
        out.transport = Transport::kRaw;
        plan.datagrams.push_back(out);
      }
    }
  }
}

}  // namespace

Result<SendPlan> MakeSendPlan(const SendOptions& options, Lookups& lookups) {
  // Frames on a platform without them stop at once, before any other option is read.
  if (!platform::kFrames && (options.raw || options.also_raw)) {
    return Fail(
        Format(Tr("{0}; send UDP instead"), Tr(platform::kWhyNoFrames.data())));
  }
  Problems problems;
  SendPlan plan;
  // Read first because ReadAddress and ResolveTargets read plan.transport.
  plan.transport = ReadTransport(options, problems);
  plan.also_raw = options.also_raw;
  ReadTargets(options, lookups, plan, problems);
  std::uint16_t port = kDefaultPort;
  if (!options.port.empty()) {
    port = ValueOrProblem(ParsePort(options.port, "--port"), problems)
               .value_or(port);
  }
  ReadRepeats(options, plan, problems);
  ReadPassword(options, lookups, plan, problems);
  // Before ReadAddress, which takes the chosen interface's broadcast.
  ReadInterface(options, lookups, plan, problems);
  // One cache for --to, --wait and per-line destinations alike.
  Resolver resolver(lookups);
  const std::uint32_t address = ReadAddress(options, plan, resolver, problems);
  ReadWait(options, resolver, plan, problems);
  ResolveTargets(options, address, port, lookups, resolver, plan, problems);
  if (!problems.empty()) return problems.AsFailure();
  return plan;
}

std::string Label(const Outgoing& out) {
  // The host appears in brackets only when the MAC came from a name lookup.
  return FormatMac(out.mac) + (out.host ? " (" + Escaped(*out.host) + ")" : "");
}

std::string Destination(const SendPlan& plan, const Outgoing& out) {
  // kUdp6 and kRaw expect plan.chosen, and kRaw also needs its MAC in Bytes; ReadTransport demands
  // --interface for both, and ReadInterface refuses frames without a MAC.
  switch (out.transport) {
    case Transport::kUdp6:
      // The all-nodes link-local multicast address, scoped to the interface.
      return "[ff02::1%" + Escaped(plan.chosen->name) +
             "]:" + std::to_string(out.port);
    case Transport::kRaw:
      return Escaped(plan.chosen->name) + " " + FormatMac(kBroadcastMac) +
             " type 0x0842";
    case Transport::kUdp4:
      break;
  }
  return FormatIpv4(out.address) + ":" + std::to_string(out.port);
}

std::string Bytes(const SendPlan& plan, const Outgoing& out) {
  std::string packet = MagicPacket(out.mac, plan.password);
  if (out.transport != Transport::kRaw) return packet;
  // Raw frames wrap the same magic packet, sent to the broadcast MAC from the interface's own MAC.
  return EthernetFrame(kBroadcastMac, *plan.chosen->mac, packet);
}

}  // namespace qitong::cli
