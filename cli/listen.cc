/*
 * Runs the listen command. It checks the options, opens UDP sockets on the chosen ports and, where
 * allowed, a raw socket for frames. It then loops, handing each arrival to ClassifyPacket and
 * printing wake packets through Show, until an interrupt, the --timeout deadline or, with --once,
 * the first matching packet. Counters kept by the receive callback feed the closing summary. Bad
 * options return kExitUsage; having nothing to listen on, or a timeout with nothing shown, returns
 * kExitFailed.
 */
#include "cli/listen.h"

#include <time.h>

#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "cli/classify.h"
#include "cli/message.h"
#include "cli/parse.h"
#include "cli/receive.h"
#include "cli/send.h"
#include "cli/system.h"

namespace qitong::cli {
namespace {

// The --timeout limit is one day; in milliseconds, 86,400,000, it still fits the int wait passed
// to Receive.
constexpr std::int64_t kMaxListenTimeoutS = 86400;

// Renders the time as UTC with three digits of milliseconds, so a wall_ms ending in 123 ends in
// ".123Z".
std::string FormatTime(std::int64_t wall_ms) {
  const time_t seconds = static_cast<time_t>(wall_ms / 1000);
  tm utc{};
#if defined(_WIN32)
  ::gmtime_s(&utc, &seconds);
#else
  ::gmtime_r(&seconds, &utc);
#endif
  char text[40];
  // Spelt out: the Windows C library's strftime has no %F or %T.
  const std::size_t length =
      std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%S", &utc);
  // The milliseconds go straight after strftime's text, and length limits what is left of the
  // buffer.
  static_cast<void>(std::snprintf(text + length, sizeof(text) - length,
                                  ".%03dZ", static_cast<int>(wall_ms % 1000)));
  return text;
}

// Raw frames carry no port, so the sender is shown bare. An address that holds ':' is put in
// brackets so that the port separator stays clear, giving "[ADDR]:9".
std::string Sender(const sys::Received& received) {
  if (received.raw) return received.from;
  if (received.from.find(':') != std::string::npos) {
    return "[" + received.from + "]:" + std::to_string(received.from_port);
  }
  return received.from + ":" + std::to_string(received.from_port);
}

std::string Transport(const sys::Received& received) {
  return received.raw ? "raw/0x0842" : "udp/" + std::to_string(received.port);
}

void PrintLine(const std::string& line) { WriteOut(line + "\n"); }

// The JSON form adds ethertype for frames, or the two ports for UDP. mac is null when
// classification found none, and password and problem appear only when non-empty. The text form
// says "well formed"; for any other kind it gives the problem, with "malformed, " in front only
// for kMalformed.
void Show(const sys::Received& received, const PacketClass& packet, bool json) {
  if (json) {
    nlohmann::json line = {
        {"time", FormatTime(received.wall_ms)},
        {"from", received.from},
        {"transport", received.raw ? "raw" : "udp"},
        {"interface", received.interface_name},
        {"length", received.length},
        {"kind", KindName(packet.kind)},
    };
    if (received.raw) {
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
    if (!packet.problem.empty()) line["problem"] = packet.problem;
    // Bytes from the network may be anything; replace what is not UTF-8.
    PrintLine(
        line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    return;
  }
  std::string text = FormatTime(received.wall_ms) + " " + Sender(received) +
                     " " + Transport(received);
  if (!received.interface_name.empty()) {
    text += " on " + received.interface_name;
  }
  text += " " + std::to_string(received.length) + " bytes";
  if (packet.mac) text += " for " + FormatMac(*packet.mac);
  if (packet.kind == PacketKind::kWellFormed) {
    text += ": well formed";
    if (!packet.password.empty()) {
      text += ", SecureOn password " + FormatPassword(packet.password);
    }
  } else {
    text += std::string(": ") +
            (packet.kind == PacketKind::kMalformed ? "malformed, " : "") +
            packet.problem;
  }
  PrintLine(text);
}

// Joins the ports with commas, so {7, 9, 1} gives "7, 9, 1".
std::string ListOfPorts(const std::vector<std::uint16_t>& ports) {
  std::string text;
  for (const std::uint16_t port : ports) {
    text += (text.empty() ? "" : ", ") + std::to_string(port);
  }
  return text;
}

}  // namespace

int RunListen(const ListenOptions& options) {
  // When frames cannot be had, an explicit --raw on is a usage error raised before anything is
  // bound. The default mode carries on and tries AddRaw later.
  if (const std::optional<std::string> why = sys::WhyNoFrames();
      why && options.raw == ListenOptions::Raw::kOn) {
    PrintMessage(*why + "; listen for UDP instead");
    return kExitUsage;
  }
  std::vector<std::uint16_t> ports;
  for (const std::string& text : options.ports) {
    const Parsed<std::uint16_t> port = ParsePort(text, "--port");
    if (!port) {
      PrintMessage(port.error);
      return kExitUsage;
    }
    ports.push_back(*port.value);
  }
  // The default ports apply only when no --port was given at all.
  if (options.ports.empty()) {
    for (const int port : kListenPorts) {
      ports.push_back(static_cast<std::uint16_t>(port));
    }
  }
  std::optional<MacAddress> only;
  if (!options.mac.empty()) {
    only = ParseMac(options.mac);
    if (!only) {
      PrintMessage("--mac " + Quoted(options.mac) + " is not a MAC address (" +
                   std::string(kMacForms) + ")");
      return kExitUsage;
    }
  }
  // A value of -1 means no deadline. A given --timeout must be from 1 to 86400 seconds.
  std::int64_t timeout_ms = -1;
  if (!options.timeout_s.empty()) {
    const Parsed<std::int64_t> seconds =
        ParseInteger(options.timeout_s, "--timeout", 1, kMaxListenTimeoutS);
    if (!seconds) {
      PrintMessage(seconds.error);
      return kExitUsage;
    }
    timeout_ms = *seconds.value * 1000;
  }
  std::optional<sys::Interface> interface;
  if (!options.interface_name.empty()) {
    Parsed<sys::Interface> found = sys::FindInterface(options.interface_name);
    if (!found) {
      PrintMessage("--interface: " + found.error);
      return kExitUsage;
    }
    interface = std::move(found.value);
  }
  // A null chosen puts no interface restriction on AddUdp or AddRaw.
  const sys::Interface* chosen = interface ? &*interface : nullptr;

  const std::unique_ptr<sys::Listener> listener = sys::MakeListener();
  std::vector<std::uint16_t> served;
  std::string last_failure;
  // A port that fails to bind is reported but does not stop the others, and the last failure is
  // kept for the "nothing to listen on" message.
  for (const std::uint16_t port : ports) {
    const std::string why = listener->AddUdp(port, chosen);
    if (why.empty()) {
      served.push_back(port);
    } else {
      PrintMessage(why);
      last_failure = why;
    }
  }
  bool frames = false;
  if (options.raw != ListenOptions::Raw::kOff) {
    bool denied = false;
    const std::string why = listener->AddRaw(chosen, denied);
    frames = why.empty();
    // In the default mode, a raw socket refused for lack of permission is silent unless --verbose
    // is set. Other failures, and any failure under --raw on, are reported.
    if (!frames && (options.raw == ListenOptions::Raw::kOn || !denied ||
                    options.verbose)) {
      PrintMessage(why);
      last_failure = why;
    }
  }
  // The command fails only when no socket of either kind opened.
  if (listener->socket_count() == 0) {
    PrintMessage("nothing to listen on" +
                 (last_failure.empty() ? "" : ": " + last_failure));
    return kExitFailed;
  }
  if (options.verbose) {
    // For example, ports 7 and 9 plus frames give "listening on UDP ports 7, 9 and frames of
    // EtherType 0x0842".
    std::string where = served.empty()
                            ? ""
                            : "UDP port" +
                                  std::string(served.size() > 1 ? "s " : " ") +
                                  ListOfPorts(served);
    if (frames) {
      where += (where.empty() ? "" : " and ") +
               std::string("frames of EtherType 0x0842");
    }
    if (interface) where += " on " + interface->name;
    PrintMessage("listening on " + where);
  }

  sys::CatchInterrupts();
  std::uint64_t shown = 0;
  std::uint64_t other = 0;
  std::uint64_t elsewhere = 0;  // wake packets for another MAC
  bool done = false;
  // The deadline is absolute, and the wait is worked out again on each pass, so an early return
  // from Receive does not stretch the timeout.
  const std::int64_t deadline = timeout_ms < 0 ? -1 : sys::NowMs() + timeout_ms;
  bool timed_out = false;
  while (!done) {
    int wait_ms = -1;
    if (deadline >= 0) {
      const std::int64_t left = deadline - sys::NowMs();
      if (left <= 0) {
        timed_out = true;
        break;
      }
      wait_ms = static_cast<int>(left);
    }
    const sys::Listener::Wait result =
        listener->Receive(wait_ms, [&](const sys::Received& received) {
          const PacketClass packet = ClassifyPacket(received.bytes);
          // Datagrams that are not wake packets are counted, and printed only with --verbose.
          if (packet.kind == PacketKind::kNotWake) {
            ++other;
            if (options.verbose) Show(received, packet, options.json);
            return true;
          }
          // With --mac, a wake packet for another MAC, or with no MAC found (nullopt never equals
          // only), is counted and not shown.
          if (only && packet.mac != only) {
            ++elsewhere;
            return true;
          }
          ++shown;
          Show(received, packet, options.json);
          // Setting done also stops the outer loop once Receive returns.
          done = options.once;
          return !done;
        });
    // An interrupt ends the loop; any other result loops again and checks the deadline.
    if (result == sys::Listener::Wait::kInterrupted) break;
  }
  // A plain --once run prints no summary.
  if (!options.once || options.verbose) {
    std::string summary = std::to_string(shown) + " wake packet" +
                          (shown == 1 ? "" : "s") + ", " +
                          std::to_string(other) + " other datagram" +
                          (other == 1 ? "" : "s");
    if (only) summary += ", " + std::to_string(elsewhere) + " for other MACs";
    summary += ", " + std::to_string(listener->kernel_drops()) +
               " dropped by the kernel";
    PrintMessage(summary);
  }
  // A timeout counts as failure only when nothing was shown; an interrupt always exits with
  // kExitOk.
  if (timed_out && shown == 0) {
    PrintMessage("nothing matching arrived within " + options.timeout_s + " s");
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace qitong::cli
