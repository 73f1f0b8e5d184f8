/*
 * Judge turns the gathered DoctorFacts into an ordered list of Findings, each with a level and a
 * ready-to-print sentence. RunDoctor resolves --interface, has sys::GatherDoctorFacts fill the
 * facts, judges them, and prints either indented text or one JSON object. A warning or problem
 * among the findings makes the run exit with kExitFailed.
 */
#include "cli/doctor.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "cli/message.h"
#include "cli/parse.h"
#include "cli/send.h"
#include "cli/system.h"

namespace qitong::cli {
namespace {

using Level = Finding::Level;
using Address = DoctorFacts::Address;

std::string Describe(const Address& address) {
  std::string text =
      FormatIpv4(address.address) + "/" + std::to_string(address.prefix);
  if (address.loopback) return text + " (loopback)";
  if (address.broadcast) {
    text += ", broadcast " + FormatIpv4(*address.broadcast);
  }
  return text;
}

// The addresses a broadcast can leave from: not loopback, with a
// broadcast address of their own.
std::vector<const Address*> Carriers(const DoctorFacts& facts) {
  std::vector<const Address*> found;
  for (const Address& address : facts.addresses) {
    if (!address.loopback && address.broadcast) found.push_back(&address);
  }
  return found;
}

// kProblem breaks out to the shared return, so any value outside the four named ones also reads as
// "problem".
std::string_view LevelName(Level level) {
  switch (level) {
    case Level::kOk:
      return "ok";
    case Level::kNote:
      return "note";
    case Level::kWarning:
      return "warning";
    case Level::kProblem:
      break;
  }
  return "problem";
}

}  // namespace

// Findings come in a fixed order: each up interface, then a missing carrier, the named interface,
// the limited broadcast, the default route, several carriers, broadcast and raw permission, and
// the window port. When an interface is named, the limited-broadcast and default-route findings
// drop from problems to notes.
std::vector<Finding> Judge(const DoctorFacts& facts,
                           const std::string& interface_name) {
  std::vector<Finding> out;
  const auto say = [&out](Level level, std::string text) {
    out.push_back({level, std::move(text)});
  };

  for (const std::string& name : facts.up) {
    std::string text;
    for (const Address& address : facts.addresses) {
      if (address.interface_name != name) continue;
      text += (text.empty() ? "" : "; ") + Describe(address);
    }
    say(Level::kOk,
        name + " is up" +
            (text.empty() ? ", with no IPv4 address" : ": " + text));
  }
  const std::vector<const Address*> carriers = Carriers(facts);
  if (carriers.empty()) {
    say(Level::kProblem,
        "no interface but loopback is up with an IPv4 broadcast address: a "
        "wake packet has nowhere to go");
  }

  // The named interface is matched by name among the carriers only, so an interface that is up but
  // has no broadcast address is reported as a problem.
  if (!interface_name.empty()) {
    const auto chosen = std::find_if(
        carriers.begin(), carriers.end(),
        [&](const Address* a) { return a->interface_name == interface_name; });
    if (chosen == carriers.end()) {
      say(Level::kProblem,
          interface_name +
              " is not up with an IPv4 broadcast address: send --interface " +
              interface_name + " has nothing to send to");
    } else {
      say(Level::kOk, "send --interface " + interface_name + " sends to " +
                          FormatIpv4(*(*chosen)->broadcast) + " from " +
                          FormatIpv4((*chosen)->address));
    }
  }

  // The loop does not stop, so the last address equal to the source wins. If none matches, the
  // messages fall back to "an interface" or "none".
  const Address* leaves_by = nullptr;
  if (facts.limited_source) {
    for (const Address& address : facts.addresses) {
      if (address.address == *facts.limited_source) leaves_by = &address;
    }
    say(Level::kOk,
        "a limited broadcast (255.255.255.255) leaves by " +
            (leaves_by ? leaves_by->interface_name : "an interface") +
            " from " + FormatIpv4(*facts.limited_source));
  } else {
    say(interface_name.empty() ? Level::kProblem : Level::kNote,
        "a limited broadcast (255.255.255.255) cannot leave: " +
            (facts.limited_error.empty() ? "no route" : facts.limited_error));
  }
  // The advice points at the first carrier in getifaddrs/adapter order, both for --to and for
  // --interface.
  if (!facts.default_route) {
    std::string advice;
    if (!carriers.empty()) {
      advice = "; send to a directed broadcast instead (--to " +
               FormatIpv4(*carriers.front()->broadcast) + ") or name the " +
               "interface (--interface " + carriers.front()->interface_name +
               ")";
    }
    say(interface_name.empty() ? Level::kProblem : Level::kNote,
        "there is no default route: a limited broadcast fails with "
        "\"Network is unreachable\"" +
            advice);
  }
  // With eth0 and wlan0 as carriers and the limited broadcast leaving by eth0, one warning names
  // both and adds a hint for wlan0 only.
  if (interface_name.empty() && carriers.size() > 1) {
    std::string names;
    for (const Address* address : carriers) {
      names += (names.empty() ? "" : ", ") + address->interface_name;
    }
    std::string text = std::to_string(carriers.size()) +
                       " interfaces could carry a broadcast (" + names +
                       "), but 255.255.255.255 leaves by " +
                       (leaves_by ? leaves_by->interface_name : "none") +
                       " only";
    for (const Address* address : carriers) {
      if (address == leaves_by) continue;
      text += "; to wake a machine on " + address->interface_name +
              "'s network, send with --to " + FormatIpv4(*address->broadcast) +
              " or --interface " + address->interface_name;
    }
    say(Level::kWarning, text);
  }

  if (facts.broadcast_error.empty()) {
    say(Level::kOk, "this user may send broadcasts");
  } else {
    say(Level::kProblem,
        "this user may not send broadcasts: " + facts.broadcast_error);
  }
  if (facts.raw_error.empty()) {
    say(Level::kOk, "this user may open a packet socket (send --raw)");
  } else {
    say(Level::kNote,
        "send --raw is not available to this user: " + facts.raw_error);
  }

  const std::string port =
      "UDP port " + std::to_string(kWindowPort) + " (the qitong-wake window's)";
  switch (facts.window_port) {
    case DoctorFacts::Port::kFree:
      say(Level::kOk, port + " is free");
      break;
    // A holder_pid of 0 means no owning process was found, so it is reported as one this user
    // cannot see.
    case DoctorFacts::Port::kHeld: {
      const std::string who =
          facts.holder_pid == 0 ? std::string("a process this user cannot see")
                                : facts.holder_name + " (pid " +
                                      std::to_string(facts.holder_pid) + ")";
      // Only a holder whose name is exactly "qitong-wake" counts as fine; any other holder is a
      // problem.
      if (facts.holder_name == "qitong-wake") {
        say(Level::kOk, port + " is held by " + who +
                            ": the window is running; a second copy could "
                            "not send");
      } else {
        say(Level::kProblem, port + " is held by " + who +
                                 ": the window cannot send while it is");
      }
      break;
    }
    case DoctorFacts::Port::kUnknown:
      say(Level::kNote,
          port + " could not be checked: " + facts.window_port_error);
      break;
  }
  return out;
}

// Notes and oks never fail the run; a single warning or problem does.
bool AnythingWrong(const std::vector<Finding>& findings) {
  return std::any_of(findings.begin(), findings.end(), [](const Finding& f) {
    return f.level == Level::kWarning || f.level == Level::kProblem;
  });
}

// An --interface that cannot be found is a usage error, reported before any facts are gathered.
int RunDoctor(const DoctorOptions& options) {
  std::optional<sys::Interface> interface;
  if (!options.interface_name.empty()) {
    Parsed<sys::Interface> found = sys::FindInterface(options.interface_name);
    if (!found) {
      PrintMessage("--interface: " + found.error);
      return kExitUsage;
    }
    interface = std::move(found.value);
  }
  // A null pointer tells the gatherers that no interface was named.
  const DoctorFacts facts =
      sys::GatherDoctorFacts(interface ? &*interface : nullptr);
  // By its own name: on Windows --interface may be the adapter's index.
  const std::vector<Finding> findings =
      Judge(facts, interface ? interface->name : std::string());
  const bool wrong = AnythingWrong(findings);
  std::string out;
  // The JSON lists interfaces in facts.up order, with their addresses nested, and uses null for
  // each fact that could not be found.
  if (options.json) {
    nlohmann::json report;
    report["interfaces"] = nlohmann::json::array();
    for (const std::string& name : facts.up) {
      nlohmann::json entry = {{"name", name},
                              {"addresses", nlohmann::json::array()}};
      for (const Address& address : facts.addresses) {
        if (address.interface_name != name) continue;
        nlohmann::json one = {{"address", FormatIpv4(address.address)},
                              {"prefix", address.prefix},
                              {"loopback", address.loopback}};
        one["broadcast"] = address.broadcast
                               ? nlohmann::json(FormatIpv4(*address.broadcast))
                               : nlohmann::json(nullptr);
        entry["addresses"].push_back(one);
      }
      report["interfaces"].push_back(entry);
    }
    report["default_route"] = facts.default_route
                                  ? nlohmann::json(*facts.default_route)
                                  : nlohmann::json(nullptr);
    report["limited_broadcast_source"] =
        facts.limited_source ? nlohmann::json(FormatIpv4(*facts.limited_source))
                             : nlohmann::json(nullptr);
    report["may_broadcast"] = facts.broadcast_error.empty();
    report["may_use_raw"] = facts.raw_error.empty();
    nlohmann::json port = {{"port", kWindowPort}};
    port["state"] = facts.window_port == DoctorFacts::Port::kFree   ? "free"
                    : facts.window_port == DoctorFacts::Port::kHeld ? "held"
                                                                    : "unknown";
    // pid and process appear only when an owner was found, whatever the state.
    if (facts.holder_pid != 0) {
      port["pid"] = facts.holder_pid;
      port["process"] = facts.holder_name;
    }
    report["window_port"] = port;
    report["findings"] = nlohmann::json::array();
    for (const Finding& finding : findings) {
      report["findings"].push_back(
          {{"level", LevelName(finding.level)}, {"text", finding.text}});
    }
    report["ok"] = !wrong;
    // error_handler_t::replace turns invalid UTF-8, such as in an interface name or a system error
    // text, into U+FFFD instead of throwing.
    out =
        report.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
        "\n";
  } else {
    // Ok findings are indented by two spaces; the others are prefixed with their level name, e.g.
    // "warning: ".
    for (const Finding& finding : findings) {
      if (finding.level == Level::kOk) {
        out += "  " + finding.text + "\n";
      } else {
        out +=
            std::string(LevelName(finding.level)) + ": " + finding.text + "\n";
      }
    }
    out += wrong ? "Something above stands between a send and a wake.\n"
                 : "Nothing here stands between a send and a wake.\n";
  }
  WriteOut(out);
  // The exit code follows the same test as the closing sentence.
  return wrong ? kExitFailed : kExitOk;
}

}  // namespace qitong::cli
