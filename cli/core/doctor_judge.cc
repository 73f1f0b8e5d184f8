#include "cli/core/doctor_judge.h"

#include <algorithm>

#include "cli/core/ipv4.h"
#include "cli/core/parse.h"
#include "cli/core/platform.h"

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

// The window's executable, by the last part of its path.
bool IsWindowProgram(std::string_view path) {
  const std::size_t slash = path.find_last_of(platform::kPosix ? "/" : "/\\");
  std::string name(
      path.substr(slash == std::string_view::npos ? 0 : slash + 1));
  if (platform::kPosix) return name == "qitong-wake";
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name == "qitong-wake.exe";
}

}  // namespace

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

namespace {

using Findings = std::vector<Finding>;

void Say(Findings& out, Level level, std::string text) {
  out.push_back({level, std::move(text)});
}

void JudgeInterfaces(const DoctorFacts& facts,
                     const std::vector<const Address*>& carriers,
                     Findings& out) {
  for (const std::string& name : facts.up) {
    std::string text;
    for (const Address& address : facts.addresses) {
      if (address.interface_name != name) continue;
      text += (text.empty() ? "" : "; ") + Describe(address);
    }
    Say(out, Level::kOk,
        Escaped(name) + " is up" +
            (text.empty() ? ", with no IPv4 address" : ": " + text));
  }
  if (carriers.empty()) {
    Say(out, Level::kProblem,
        "no interface but loopback is up with an IPv4 broadcast address: a "
        "wake packet has nowhere to go");
  }
}

void JudgeChosen(const std::vector<const Address*>& carriers,
                 const std::string& interface_name, Findings& out) {
  if (interface_name.empty()) return;
  const auto chosen = std::find_if(
      carriers.begin(), carriers.end(),
      [&](const Address* a) { return a->interface_name == interface_name; });
  const std::string name = Escaped(interface_name);
  if (chosen == carriers.end()) {
    Say(out, Level::kProblem,
        name + " is not up with an IPv4 broadcast address: send --interface " +
            name + " has nothing to send to");
  } else {
    Say(out, Level::kOk,
        "send --interface " + name + " sends to " +
            FormatIpv4(*(*chosen)->broadcast) + " from " +
            FormatIpv4((*chosen)->address));
  }
}

// The way a limited broadcast leaves, the default route it needs, and the
// networks it does not reach. Returns the address it leaves from.
const Address* JudgeLimitedBroadcast(
    const DoctorFacts& facts, const std::vector<const Address*>& carriers,
    const std::string& interface_name, Findings& out) {
  // With --interface a send does not depend on the limited broadcast.
  const Level missing = interface_name.empty() ? Level::kProblem : Level::kNote;
  const Address* leaves_by = nullptr;
  if (facts.limited_source) {
    for (const Address& address : facts.addresses) {
      if (address.address == *facts.limited_source) leaves_by = &address;
    }
    Say(out, Level::kOk,
        "a limited broadcast (255.255.255.255) leaves by " +
            (leaves_by ? Escaped(leaves_by->interface_name) : "an interface") +
            " from " + FormatIpv4(*facts.limited_source));
  } else {
    Say(out, missing,
        "a limited broadcast (255.255.255.255) cannot leave: " +
            (facts.limited_error.empty() ? "no route" : facts.limited_error));
  }
  if (!facts.default_route) {
    std::string advice;
    if (!carriers.empty()) {
      advice = "; send to a directed broadcast instead (--to " +
               FormatIpv4(*carriers.front()->broadcast) + ") or name the " +
               "interface (--interface " +
               Escaped(carriers.front()->interface_name) + ")";
    }
    Say(out, missing,
        "there is no default route: a limited broadcast fails with "
        "\"Network is unreachable\"" +
            advice);
  }
  return leaves_by;
}

void JudgeOtherNetworks(const std::vector<const Address*>& carriers,
                        const Address* leaves_by, Findings& out) {
  std::string names;
  for (const Address* address : carriers) {
    names += (names.empty() ? "" : ", ") + Escaped(address->interface_name);
  }
  std::string text = std::to_string(carriers.size()) +
                     " interfaces could carry a broadcast (" + names +
                     "), but 255.255.255.255 leaves by " +
                     (leaves_by ? Escaped(leaves_by->interface_name) : "none") +
                     " only";
  for (const Address* address : carriers) {
    if (address == leaves_by) continue;
    const std::string name = Escaped(address->interface_name);
    text += "; to wake a machine on " + name + "'s network, send with --to " +
            FormatIpv4(*address->broadcast) + " or --interface " + name;
  }
  Say(out, Level::kWarning, text);
}

void JudgePrivileges(const DoctorFacts& facts, Findings& out) {
  if (facts.broadcast_error.empty()) {
    Say(out, Level::kOk, "this user may send broadcasts");
  } else {
    Say(out, Level::kProblem,
        "this user may not send broadcasts: " + facts.broadcast_error);
  }
  if (facts.raw_error.empty()) {
    Say(out, Level::kOk, "this user may open a packet socket (send --raw)");
  } else {
    Say(out, Level::kNote,
        "send --raw is not available to this user: " + facts.raw_error);
  }
}

void JudgeWindowPort(const DoctorFacts& facts, Findings& out) {
  const std::string port =
      "UDP port " + std::to_string(kWindowPort) + " (the qitong-wake window's)";
  switch (facts.window_port) {
    case DoctorFacts::Port::kFree:
      Say(out, Level::kOk, port + " is free");
      return;
    case DoctorFacts::Port::kHeld:
      break;
    case DoctorFacts::Port::kUnknown:
      Say(out, Level::kNote,
          port + " could not be checked: " + facts.window_port_error);
      return;
  }
  const std::string who = facts.holder_pid == 0
                              ? std::string("a process this user cannot see")
                              : Escaped(facts.holder_name) + " (pid " +
                                    std::to_string(facts.holder_pid) + ")";
  // By the program it runs, which the kernel says: any process can name
  // itself qitong-wake.
  if (IsWindowProgram(facts.holder_path)) {
    Say(out, Level::kOk,
        port + " is held by " + who +
            ": the window is running; a second copy could not send");
  } else {
    Say(out, Level::kProblem,
        port + " is held by " + who + ": the window cannot send while it is");
  }
}

}  // namespace

std::vector<Finding> Judge(const DoctorFacts& facts,
                           const std::string& interface_name) {
  Findings out;
  const std::vector<const Address*> carriers = Carriers(facts);
  JudgeInterfaces(facts, carriers, out);
  JudgeChosen(carriers, interface_name, out);
  const Address* leaves_by =
      JudgeLimitedBroadcast(facts, carriers, interface_name, out);
  if (interface_name.empty() && carriers.size() > 1) {
    JudgeOtherNetworks(carriers, leaves_by, out);
  }
  JudgePrivileges(facts, out);
  JudgeWindowPort(facts, out);
  return out;
}

bool AnythingWrong(const std::vector<Finding>& findings) {
  return std::any_of(findings.begin(), findings.end(), [](const Finding& f) {
    return f.level == Level::kWarning || f.level == Level::kProblem;
  });
}

}  // namespace qitong::cli
