/*
 * listen: opens a UDP socket for each of the plan's ports and, unless --no-raw, a raw-frame
 * receiver. It then classifies every arrival and shows wake packets, and others only under
 * --verbose, as text or JSON lines. RunListen runs Open, then Listen until a signal, --once,
 * --timeout or the chosen interface's removal ends it, then prints a summary and picks the exit
 * status. Counts is the state that the receive callback shares with the loop.
 */
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands/commands.h"
#include "cli/commands/planned.h"
#include "cli/commands/platform_help.h"
#include "cli/commands/shared_options.h"
#include "cli/core/classify.h"
#include "cli/core/exit_status.h"
#include "cli/core/listen_plan.h"
#include "cli/core/listen_report.h"
#include "cli/core/options.h"
#include "cli/core/parse.h"
#include "cli/core/platform.h"
#include "cli/output/json_line.h"
#include "cli/output/message.h"
#include "cli/sys/clock.h"
#include "cli/sys/doctor_facts.h"
#include "cli/sys/interfaces.h"
#include "cli/sys/lookups.h"
#include "cli/sys/receive.h"
#include "cli/util/translate.h"
#include "cli/util/wall_time.h"

namespace qitong::cli {
namespace {

// The JSON line always carries time, from, transport, interface, length and kind; UDP packets add
// both ports, frames the fixed EtherType; "mac" is null when the packet carries none.
void Show(const sys::Received& received, const PacketClass& packet, bool json) {
  if (json) {
    nlohmann::json line = {
        {"time", FormatTime(received.wall_ms)},
        {"from", received.from},
        {"transport", received.is_frame ? "raw" : "udp"},
        {"interface", received.interface_name},
        {"length", received.length},
        {"kind", KindName(packet.kind)},
    };
    if (received.is_frame) {
      line["ethertype"] = "0x0842";
    } else {
      line["from_port"] = received.from_port;
      line["port"] = received.port;
    }
    line["mac"] = packet.mac ? nlohmann::json(FormatMac(*packet.mac))
                             : nlohmann::json(nullptr);
    if (!packet.password.empty()) {
      line["password"] = FormatPassword(packet.password);
    }
    if (!packet.problem.empty()) {
      // A problem on a packet that still wakes is only a "note", so scripts can treat "problem" as
      // meaning it would not wake.
      line[packet.wakes() ? "note" : "problem"] = packet.problem;
    }
    // Bytes from the network may be anything; replace what is not UTF-8.
    WriteOut(JsonLine(line));
    return;
  }
  WriteOut(ListenLine(received, packet));
}

// Joins with ", ": {9, 7} gives "9, 7", and an empty list gives "".
std::string ListOfPorts(const std::vector<std::uint16_t>& ports) {
  std::string text;
  for (const std::uint16_t port : ports) {
    text += (text.empty() ? "" : ", ") + std::to_string(port);
  }
  return text;
}

// Opens every port and, where asked or privileged, the frames; fails when
// nothing at all could be opened.
Result<void> Open(const ListenOptions& options, const ListenPlan& plan,
                  sys::Listener& listener) {
  // A null chosen interface is passed to every Add call, as it is when the plan names no
  // interface.
  const Interface* chosen = plan.chosen ? &*plan.chosen : nullptr;
  std::vector<std::uint16_t> served;
  std::string last_failure;
  // A port that fails does not stop the others: each failure is printed at once and remembered in
  // last_failure for the final error.
  for (const std::uint16_t port : plan.ports) {
    if (const Result<void> added = listener.AddUdp(port, chosen)) {
      served.push_back(port);
    } else if (listener.port_taken()) {
      // When the port is taken, the message names the process holding it if one is found, or pid 0
      // and an empty name if not.
      const std::optional<sys::PortHolder> holder = sys::FindPortHolder(port);
      last_failure =
          PortTakenText(added.error(), port, holder ? holder->pid : 0,
                        holder ? holder->name : "", plan.ports);
      PrintMessage(last_failure);
    } else {
      PrintMessage(added.error());
      last_failure = added.error();
    }
  }
  // frames records whether raw reception opened, for the verbose line below.
  bool frames = false;
  if (!options.no_raw) {
    const Result<void> added = listener.AddRaw(chosen);
    frames = added.ok();
    // A raw failure is printed when --raw was asked for, when it is not a privilege denial, or
    // under --verbose; a plain denial otherwise stays quiet, since UDP may still serve.
    if (!frames && (options.raw || !listener.raw_denied() || options.verbose)) {
      PrintMessage(added.error());
      last_failure = added.error();
    }
  }
  // The command fails only when no socket at all opened, carrying the last failure so the reason
  // is not lost.
  if (listener.socket_count() == 0) {
    return Fail(last_failure.empty()
                    ? std::string(Tr("nothing to listen on"))
                    : Format(Tr("nothing to listen on: {0}"), last_failure));
  }
  if (options.verbose) {
    // Builds, for example, "UDP ports 7, 9 and frames of EtherType 0x0842 on eth0"; with frames
    // alone, the UDP part is left out.
    std::string where =
        served.empty()
            ? ""
            : Format(TrN("UDP port {0}", "UDP ports {0}", served.size()),
                     ListOfPorts(served));
    if (frames) {
      const char* kinds = Tr("frames of EtherType 0x0842");
      where = where.empty() ? kinds : Format(Tr("{0} and {1}"), where, kinds);
    }
    if (chosen != nullptr) {
      where = Format(Tr("{0} on {1}"), where, Escaped(chosen->name));
    }
    PrintMessage(Format(Tr("listening on {0}"), where));
  }
  return {};
}

// How often a chosen interface is looked at: a pulled cable or a removed
// interface is said within this.
constexpr int kLinkCheckMs = 1000;

// Filled by the receive callback; gone and timed_out tell RunListen why the loop ended.
struct Counts {
  bool gone = false;  // the chosen interface was removed
  std::uint64_t shown = 0;
  std::uint64_t woke = 0;  // of those shown, packets that would wake
  std::uint64_t other = 0;
  std::uint64_t elsewhere = 0;  // wake packets for another MAC
  bool timed_out = false;
};

// Says (under --verbose) when the chosen interface goes down and comes
// back, frames being heard again then; false once it is removed.
bool WatchLink(const Interface& chosen, bool verbose, sys::LinkState& link) {
  // The first call compares against kUp, so an interface already down at the start is reported
  // once under --verbose.
  const sys::LinkState now = sys::StateOf(chosen);
  if (now == sys::LinkState::kGone) return false;
  if (now != link && verbose) {
    PrintMessage(Format(now == sys::LinkState::kDown
                            ? Tr("{0} is down; waiting for it to come back")
                            : Tr("{0} is up again"),
                        Escaped(chosen.name)));
  }
  link = now;
  return true;
}

// Shows what arrives until a signal, --once or --timeout ends it.
Counts Listen(const ListenOptions& options, const ListenPlan& plan,
              sys::Listener& listener) {
  // Set before the loop so that a signal ends the wait as kInterrupted and the loop stops.
  sys::CatchInterrupts();
  Counts counts;
  bool done = false;
  sys::LinkState link = sys::LinkState::kUp;
  // -1 means no --timeout; otherwise an absolute time, so the time spent in each wait is
  // subtracted from the next.
  const std::int64_t deadline =
      plan.timeout_ms < 0 ? -1 : sys::NowMs() + plan.timeout_ms;
  while (!done) {
    if (plan.chosen && !WatchLink(*plan.chosen, options.verbose, link)) {
      counts.gone = true;
      break;
    }
    int wait_ms = -1;
    if (deadline >= 0) {
      const std::int64_t left = deadline - sys::NowMs();
      // Checked before every wait, so a stream of packets cannot keep the loop past the deadline.
      if (left <= 0) {
        counts.timed_out = true;
        break;
      }
      wait_ms = static_cast<int>(left);
    }
    // With a chosen interface, no wait lasts over kLinkCheckMs: with 5000 ms left, it waits 1000
    // ms, so the link is checked every second.
    if (plan.chosen && (wait_ms < 0 || wait_ms > kLinkCheckMs)) {
      wait_ms = kLinkCheckMs;
    }
    const sys::Listener::Wait result =
        listener.Receive(wait_ms, [&](const sys::Received& received) {
          const PacketClass packet =
              ClassifyPacket(received.bytes, received.length);
          // Non-wake datagrams are always counted, but shown only under --verbose.
          if (packet.kind == PacketKind::kNotWake) {
            ++counts.other;
            if (options.verbose) Show(received, packet, options.json);
            return true;
          }
          // Comparing optionals: with --mac given, a wake packet without a MAC also counts as
          // elsewhere and is not shown.
          if (plan.only && packet.mac != plan.only) {
            ++counts.elsewhere;
            return true;
          }
          ++counts.shown;
          Show(received, packet, options.json);
          // A script waiting for a wake must not go on because of a packet
          // that wakes nothing.
          if (packet.wakes()) {
            ++counts.woke;
            done = options.once;
          }
          // Returning false after --once matched tells Receive to stop handing packets, and done
          // ends the outer loop too.
          return !done;
        });
    if (result == sys::Listener::Wait::kInterrupted) break;
  }
  return counts;
}

std::string Summary(const Counts& counts, const ListenPlan& plan,
                    std::uint64_t kernel_drops) {
  ListenCounts said;
  said.shown = counts.shown;
  said.other = counts.other;
  said.elsewhere = counts.elsewhere;
  said.only_one_mac = plan.only.has_value();
  said.kernel_drops = kernel_drops;
  return ListenSummary(said);
}

}  // namespace

int RunListen(const ListenOptions& options) {
  return RunPlanned(options, MakeListenPlan, [&](const ListenPlan& plan) {
    const std::unique_ptr<sys::Listener> listener = sys::MakeListener();
    if (const Result<void> opened = Open(options, plan, *listener); !opened) {
      PrintMessage(opened.error());
      return kExitFailed;
    }
    const Counts counts = Listen(options, plan, *listener);
    // Under --once the summary is left out unless --verbose, so a script sees only the matching
    // packet.
    if (!options.once || options.verbose) {
      PrintMessage(Summary(counts, plan, listener->kernel_drops()));
    }
    int status = kExitOk;
    // Removal is checked first and always fails; a timeout fails only when nothing that would wake
    // was shown, so non-waking matches do not count.
    if (counts.gone) {
      PrintMessage(Format(Tr("{0} was removed: there is nothing left to listen "
                             "on"),
                          Escaped(plan.chosen->name)));
      status = kExitFailed;
    } else if (counts.timed_out && counts.woke == 0) {
      PrintMessage(Format(Tr("nothing matching arrived within {0} s"),
                          options.timeout_s));
      status = kExitFailed;
    }
    sys::DoneListening();
    return status;
  });
}

namespace {

CommandHelp ListenHelp() {
  // Ties the listen_about text's three placeholders to kListenPorts' size at compile time.
  static_assert(std::size(kListenPorts) == 3, "the text names three ports");
  return {Format(Tr(help::kTexts.listen_about), kListenPorts[0],
                 kListenPorts[1], kListenPorts[2]),
          Tr("Exit status: 0 stopped by a signal, --once matched, or "
             "--timeout passed after a match; 1 nothing could be listened "
             "on, or --timeout passed with nothing matching; 2 a usage "
             "error.")};
}

void AddOptions(OptionAdder& listen, ListenOptions& options) {
  // Repeatable: each -p adds one port to options.ports.
  listen
      .Add("-p,--port", options.ports,
           Tr("listen on this UDP port instead (repeatable)"))
      .Type("PORT");
  AddInterface(listen, options.interface_name,
               Tr(help::kTexts.listen_interface));
  listen.Flag("--raw", options.raw, Tr(help::kTexts.listen_raw));
  // Excludes makes giving both --raw and --no-raw a usage error.
  listen.Flag("--no-raw", options.no_raw, Tr("do not receive raw frames"))
      .Excludes("--raw");
  listen
      .Add("-m,--mac", options.mac,
           Tr("show only packets for this MAC address"))
      .Type("MAC");
  listen.Flag("-1,--once", options.once,
              Tr("exit 0 after the first packet that would wake"));
  // The help names the accepted range, 1 to kMaxListenTimeoutS, formatted into the text.
  AddTimeout(listen, options.timeout_s,
             Format(Tr("exit 1 after S s when nothing matching came, "
                       "{0} to {1}"),
                    1, kMaxListenTimeoutS));
  AddJson(listen, options.json, Tr("one JSON object a line"));
  AddVerbose(listen, options.verbose,
             Tr("also show datagrams that are no wake packet, and what "
                "is listened on"));
}

}  // namespace

// Binds CommandLine::listen, so AddOptions and RunListen see only ListenOptions.
extern const Command kListenCommand =
    CommandOf<&CommandLine::listen, AddOptions, RunListen>("listen",
                                                           ListenHelp);

}  // namespace qitong::cli
