/*
 * Turns gathered DoctorFacts into an ordered list of Findings that the report and --json show.
 * Judge works out the carriers once: the non-loopback addresses that have a broadcast address. It
 * then calls the judges in a fixed order, each appending to one shared vector: interfaces, the
 * chosen interface, the limited broadcast and default route, the other networks, privileges, and
 * the window's port. The call order is the order of the report's lines. The carriers are pointers
 * into facts.addresses, so they stay valid only while the facts do.
 */
#include "cli/core/doctor_judge.h"

#include <algorithm>

#include "cli/core/ipv4.h"
#include "cli/core/parse.h"
#include "cli/core/platform.h"
#include "cli/util/translate.h"

namespace qitong::cli {
namespace {

using Level = Finding::Level;
using Address = DoctorFacts::Address;

// The loopback tag takes precedence over a broadcast, so a loopback address never shows one; an
// address with neither is returned as bare CIDR text.
std::string Describe(const Address& address) {
  std::string text = FormatCidr(address.address, address.prefix);
  if (address.loopback) return Format(Tr("{0} (loopback)"), text);
  if (address.broadcast) {
    return Format(Tr("{0}, broadcast {1}"), text,
                  FormatIpv4(*address.broadcast));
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

// Whether the holder runs the window itself: the path the kernel gives for
// its program is one of the window's (Windows: in any case, either slash).
// Any process can name itself qitong-wake, and any copy of a program can
// be called so.
bool RunsTheWindow(const DoctorFacts& facts) {
  // Both sides are copies, so folding them leaves the facts unchanged. On POSIX the paths must
  // match exactly. Elsewhere ASCII letters are lowered and '/' becomes '\', so
  // "C:/Q/qitong-wake.exe" equals "c:\q\QITONG-WAKE.EXE".
  const auto same = [](std::string a, std::string b) {
    if (platform::kPosix) return a == b;
    for (std::string* text : {&a, &b}) {
      for (char& c : *text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c == '/') c = '\\';
      }
    }
    return a == b;
  };
  // An unknown holder path is never the window, even if window_programs held an empty entry.
  if (facts.holder_path.empty()) return false;
  return std::any_of(facts.window_programs.begin(), facts.window_programs.end(),
                     [&](const std::string& window) {
                       return same(facts.holder_path, window);
                     });
}

}  // namespace

// kProblem, and any value outside the four, falls through to "problem".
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

std::string_view LevelText(Level level) {
  switch (level) {
    case Level::kOk:
      return Tr("ok");
    case Level::kNote:
      return Tr("note");
    case Level::kWarning:
      return Tr("warning");
    case Level::kProblem:
      break;
  }
  return Tr("problem");
}

namespace {

using Findings = std::vector<Finding>;

void Say(Findings& out, Level level, std::string text) {
  out.push_back({level, std::move(text)});
}

void JudgeInterfaces(const DoctorFacts& facts,
                     const std::vector<const Address*>& carriers,
                     Findings& out) {
  // Each up interface gets one ok line with all its addresses joined by "; ", or a line saying it
  // has no IPv4 address.
  for (const std::string& name : facts.up_interfaces) {
    std::string text;
    for (const Address& address : facts.addresses) {
      if (address.interface_name != name) continue;
      text += (text.empty() ? "" : "; ") + Describe(address);
    }
    Say(out, Level::kOk,
        text.empty()
            ? Format(Tr("{0} is up, with no IPv4 address"), Escaped(name))
            : Format(Tr("{0} is up: {1}"), Escaped(name), text));
  }
  // These interfaces are not in up_interfaces, so each one gets only this problem line.
  for (const std::string& name : facts.no_carrier) {
    Say(out, Level::kProblem,
        Format(Tr("{0} is set up but has no carrier (NO-CARRIER: a cable out, "
                  "or the port at the other end down): nothing sent by it "
                  "arrives"),
               Escaped(name)));
  }
  // With no carriers, neither a limited nor a directed broadcast can go anywhere.
  if (carriers.empty()) {
    Say(out, Level::kProblem,
        Tr("no interface but loopback is up with an IPv4 broadcast address: a "
           "wake packet has nowhere to go"));
  }
}

void JudgeChosen(const std::vector<const Address*>& carriers,
                 const std::string& interface_name, Findings& out) {
  // An empty name means --interface was not given, so there is nothing to judge.
  if (interface_name.empty()) return;
  // The search covers only the carriers, so a named interface that is loopback, down, or has no
  // broadcast address falls into the problem branch. If it has several carriers, the first one is
  // reported.
  const auto chosen = std::find_if(
      carriers.begin(), carriers.end(),
      [&](const Address* a) { return a->interface_name == interface_name; });
  const std::string name = Escaped(interface_name);
  if (chosen == carriers.end()) {
    Say(out, Level::kProblem,
        Format(Tr("{0} is not up with an IPv4 broadcast address: send "
                  "--interface {0} has nothing to send to"),
               name));
  } else {
    Say(out, Level::kOk,
        Format(Tr("send --interface {0} sends to {1} from {2}"), name,
               FormatIpv4(*(*chosen)->broadcast),
               FormatIpv4((*chosen)->address)));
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
  // leaves_by ends as the last address equal to the source; a source matching none of the
  // addresses still gets an ok line, without an interface name.
  if (facts.limited_source) {
    for (const Address& address : facts.addresses) {
      if (address.address == *facts.limited_source) leaves_by = &address;
    }
    const std::string source = FormatIpv4(*facts.limited_source);
    Say(out, Level::kOk,
        leaves_by
            ? Format(Tr("a limited broadcast (255.255.255.255) leaves by {0} "
                        "from {1}"),
                     Escaped(leaves_by->interface_name), source)
            : Format(Tr("a limited broadcast (255.255.255.255) leaves by an "
                        "interface from {0}"),
                     source));
  } else {
    // Without --interface this is a problem; with it, only a note.
    Say(out, missing,
        Format(Tr("a limited broadcast (255.255.255.255) cannot leave: {0}"),
               facts.limited_error.empty() ? std::string(Tr("no route"))
                                           : facts.limited_error));
  }
  if (!facts.default_route) {
    // The hint names the first carrier's broadcast address and interface; with no carriers it has
    // nothing to suggest.
    Say(out, missing,
        carriers.empty()
            ? std::string(Tr("there is no default route: a limited broadcast "
                             "fails with \"Network is unreachable\""))
            : Format(Tr("there is no default route: a limited broadcast fails "
                        "with \"Network is unreachable\"; send to a directed "
                        "broadcast instead (--to {0}) or name the interface "
                        "(--interface {1})"),
                     FormatIpv4(*carriers.front()->broadcast),
                     Escaped(carriers.front()->interface_name)));
  }
  return leaves_by;
}

void JudgeOtherNetworks(const std::vector<const Address*>& carriers,
                        const Address* leaves_by, Findings& out) {
  std::string names;
  // Gives the carrier interface names joined by ", ", for example "eth0, wlan0".
  for (const Address* address : carriers) {
    names += (names.empty() ? "" : ", ") + Escaped(address->interface_name);
  }
  std::string text = Format(
      Tr("{0} interfaces could carry a broadcast ({1}), but 255.255.255.255 "
         "leaves by {2} only"),
      carriers.size(), names,
      leaves_by ? Escaped(leaves_by->interface_name) : std::string(Tr("none")));
  // Every carrier other than the one the limited broadcast leaves by gets its own hint; when
  // leaves_by is null, all of them do.
  for (const Address* address : carriers) {
    if (address == leaves_by) continue;
    text += Format(Tr("; to wake a machine on {0}'s network, send with --to "
                      "{1} or --interface {0}"),
                   Escaped(address->interface_name),
                   FormatIpv4(*address->broadcast));
  }
  // Always a warning: Judge calls this only when more than one carrier exists, so some network is
  // missed.
  Say(out, Level::kWarning, text);
}

// What the user may do: `may` when the system allowed it (no `error`),
// else `may_not` with the system's reason, at `level`.
void SayAllowed(Findings& out, const std::string& error, std::string may,
                Level level, std::string_view may_not) {
  if (error.empty()) {
    Say(out, Level::kOk, std::move(may));
  } else {
    Say(out, level, Format(may_not, error));
  }
}

void JudgePrivileges(const DoctorFacts& facts, Findings& out) {
  // A refused SO_BROADCAST blocks every broadcast send, so it is a problem; no packet socket only
  // rules out --raw, so it is a note.
  SayAllowed(out, facts.broadcast_error, Tr("this user may send broadcasts"),
             Level::kProblem, Tr("this user may not send broadcasts: {0}"));
  SayAllowed(out, facts.raw_error,
             Tr("this user may open a packet socket (send --raw)"),
             Level::kNote, Tr("send --raw is not available to this user: {0}"));
}

void JudgeWindowPort(const DoctorFacts& facts, Findings& out) {
  const std::string port =
      Format(Tr("UDP port {0} (the qitong-wake window's)"), kWindowPort);
  switch (facts.window_port) {
    case DoctorFacts::Port::kFree:
      Say(out, Level::kOk, Format(Tr("{0} is free"), port));
      return;
    case DoctorFacts::Port::kHeld:
      break;
    case DoctorFacts::Port::kUnknown:
      Say(out, Level::kNote,
          Format(Tr("{0} could not be checked: {1}"), port,
                 facts.window_port_error));
      return;
  }
  // A pid of 0 means the holder was not found, so its name is not used.
  const std::string who =
      facts.holder_pid == 0
          ? std::string(Tr("a process this user cannot see"))
          : Format(Tr("{0} (pid {1})"), Escaped(facts.holder_name),
                   facts.holder_pid);
  // There are three cases: the holder is the window (ok), a known program that is not the window
  // (problem, listing the window's paths), or an unknown program (problem).
  if (RunsTheWindow(facts)) {
    Say(out, Level::kOk,
        Format(Tr("{0} is held by {1}: the window is running; a second copy "
                  "could not send"),
               port, who));
  } else if (!facts.holder_path.empty()) {
    std::string windows;
    for (const std::string& window : facts.window_programs) {
      windows += (windows.empty() ? "" : ", ") + Escaped(window);
    }
    Say(out, Level::kProblem,
        Format(Tr("{0} is held by {1}, which runs {2}, not the window ({3}): "
                  "the window cannot send while it is"),
               port, who, Escaped(facts.holder_path), windows));
  } else {
    Say(out, Level::kProblem,
        Format(Tr("{0} is held by {1}: the window cannot send while it is"),
               port, who));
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
  // The other-networks warning applies only without --interface and with at least two carriers; a
  // named interface already fixes the network.
  if (interface_name.empty() && carriers.size() > 1) {
    JudgeOtherNetworks(carriers, leaves_by, out);
  }
  JudgePrivileges(facts, out);
  JudgeWindowPort(facts, out);
  return out;
}

// Notes and ok lines do not count; only warnings and problems make the report say that something
// stands in the way.
bool AnythingWrong(const std::vector<Finding>& findings) {
  return std::any_of(findings.begin(), findings.end(), [](const Finding& f) {
    return f.level == Level::kWarning || f.level == Level::kProblem;
  });
}

}  // namespace qitong::cli
