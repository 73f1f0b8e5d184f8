// doctor's judging from made-up facts: each situation to the findings a
// reader sees, and whether anything stands between a send and a wake.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/core/doctor_judge.h"
#include "cli/core/platform.h"
#include "tests/cli_test_support.h"

namespace qitong::cli {
namespace {

using Level = Finding::Level;

// One machine as doctor finds it when all is well: lo and qw0 up, the
// limited broadcast leaving by qw0, a default route, every privilege, the
// window's port free.
DoctorFacts Healthy() {
  // Fields left at their defaults count as healthy: no carrier-less interface, and empty broadcast
  // and packet-socket errors mean both privileges hold, as the expected lines show.
  DoctorFacts facts;
  facts.up = {"lo", "qw0"};
  facts.addresses = {{"lo", true, 0x7F000001, 8, std::nullopt},
                     {"qw0", false, 0xC0000201, 24, 0xC00002FF}};
  facts.default_route = "qw0";
  facts.limited_source = 0xC0000201;
  facts.window_port = DoctorFacts::Port::kFree;
  return facts;
}

// Renders findings as a reader sees them: ok lines indented two spaces, others prefixed by the
// level's name, such as "problem: " or "note: ", one per line.
std::string Shown(const std::vector<Finding>& findings) {
  std::string text;
  for (const Finding& finding : findings) {
    text += (finding.level == Level::kOk
                 ? "  "
                 : std::string(LevelName(finding.level)) + ": ") +
            finding.text + "\n";
  }
  return text;
}

TEST(DoctorJudgeTest, AHealthyMachine) {
  // An empty interface name means no --interface was given.
  const std::vector<Finding> findings = Judge(Healthy(), "");
  EXPECT_EQ(Shown(findings),
            "  lo is up: 127.0.0.1/8 (loopback)\n"
            "  qw0 is up: 192.0.2.1/24, broadcast 192.0.2.255\n"
            "  a limited broadcast (255.255.255.255) leaves by qw0 from "
            "192.0.2.1\n"
            "  this user may send broadcasts\n"
            "  this user may open a packet socket (send --raw)\n"
            "  UDP port 19730 (the qitong-wake window's) is free\n");
  // Only ok findings, so nothing counts as wrong.
  EXPECT_FALSE(AnythingWrong(findings));
}

using Change = ChangeOf<DoctorFacts>;

// The window's port held by process `pid`, which calls itself `name` and
// runs `path` (empty: unknown), where the window is one of `programs`.
Change HeldBy(int pid, std::string name, std::string path = "",
              std::vector<std::string> programs = {}) {
  // Captures by value because the returned change runs after this call's arguments are gone.
  return [=](DoctorFacts& f) {
    // Holder cases differ in pid, name and path; pid 0 with no name is a holder this user cannot
    // see, per its expected line.
    f.window_port = DoctorFacts::Port::kHeld;
    f.holder_pid = pid;
    f.holder_name = name;
    f.holder_path = path;
    // The paths the window may run from; the holder is judged by its path against these, not by
    // its name.
    f.window_programs = programs;
  };
}

// The same path as the system writes it on each platform.
std::string OnPlatform(const char* posix, const char* windows) {
  // Windows rows write one file with other case and slashes ("QITONG-WAKE.EXE" under backslashes
  // against "qitong-wake.exe" under forward slashes) and still expect it to count as the window.
  return platform::kPosix ? posix : windows;
}

TEST(DoctorJudgeTest, EachFactToItsFinding) {
  // A second broadcast-capable network, while the limited broadcast still leaves by qw0 only.
  const auto second_network = [](DoctorFacts& f) {
    f.up.push_back("qw2");
    f.addresses.push_back({"qw2", false, 0xC6336401, 24, 0xC63364FF});
  };
  const auto no_default_route = [](DoctorFacts& f) {
    // Without a route there is no limited-broadcast source either; the error string is what the
    // finding quotes.
    f.default_route.reset();
    f.limited_source.reset();
    f.limited_error = "Network is unreachable";
  };
  // Each row changes one fact, may name an interface, and gives one line that must appear and
  // whether AnythingWrong must hold; the rows show notes never count as wrong while warnings and
  // problems do.
  const struct {
    const char* what;
    Change change;
    std::string interface_name;
    std::string finding;  // one line as shown
    bool wrong;
  } cases[] = {
      {"an interface without IPv4",
       [](DoctorFacts& f) { f.up.push_back("wg0"); }, "",
       "  wg0 is up, with no IPv4 address", false},
      {"up without a carrier",
       [](DoctorFacts& f) { f.no_carrier.push_back("eth1"); }, "",
       "problem: eth1 is set up but has no carrier (NO-CARRIER: a cable "
       "out, or the port at the other end down): nothing sent by it arrives",
       true},
      {"only loopback",
       [](DoctorFacts& f) {
         f.up = {"lo"};
         // Keeps only lo's address entry.
         f.addresses.resize(1);
       },
       "",
       "problem: no interface but loopback is up with an IPv4 broadcast "
       "address: a wake packet has nowhere to go",
       true},
      {"two networks, one way out", second_network, "",
       "warning: 2 interfaces could carry a broadcast (qw0, qw2), but "
       "255.255.255.255 leaves by qw0 only; to wake a machine on qw2's "
       "network, send with --to 198.51.100.255 or --interface qw2",
       true},
      {"--interface settles it", second_network, "qw2",
       "  send --interface qw2 sends to 198.51.100.255 from 198.51.100.1",
       false},
      {"--interface without a broadcast", [](DoctorFacts&) {}, "lo",
       "problem: lo is not up with an IPv4 broadcast address: send "
       "--interface lo has nothing to send to",
       true},
      {"no default route", no_default_route, "",
       "problem: there is no default route: a limited broadcast fails with "
       "\"Network is unreachable\"; send to a directed broadcast instead "
       "(--to 192.0.2.255) or name the interface (--interface qw0)",
       true},
      {"no default route, but --interface", no_default_route, "qw0",
       "note: a limited broadcast (255.255.255.255) cannot leave: Network is "
       "unreachable",
       false},
      {"no broadcasts allowed",
       [](DoctorFacts& f) { f.broadcast_error = "SO_BROADCAST: denied"; }, "",
       "problem: this user may not send broadcasts: SO_BROADCAST: denied",
       true},
      {"no packet socket",
       [](DoctorFacts& f) {
         // Only a note: the raw send is unavailable, plain sends still work.
         f.raw_error = "it needs the CAP_NET_RAW privilege (run it as root)";
       },
       "",
       "note: send --raw is not available to this user: it needs the "
       "CAP_NET_RAW privilege (run it as root)",
       false},
      {"the window holds its port",
       HeldBy(4242, "qitong-wake",
              OnPlatform("/usr/bin/qitong-wake", "C:\\Tools\\QITONG-WAKE.EXE"),
              {OnPlatform("/usr/bin/qitong-wake", "C:/Tools/qitong-wake.exe")}),
       "",
       "  UDP port 19730 (the qitong-wake window's) is held by qitong-wake "
       "(pid 4242): the window is running; a second copy could not send",
       false},
      {"the window beside this program holds it",
       HeldBy(4243, "qitong-wake", "/opt/q/bin/qitong-wake",
              {"/usr/bin/qitong-wake", "/opt/q/bin/qitong-wake"}),
       "",
       "  UDP port 19730 (the qitong-wake window's) is held by qitong-wake "
       "(pid 4243): the window is running; a second copy could not send",
       false},
      {"a copy of some program named as the window's file",
       HeldBy(
           4244, "qitong-wake",
           OnPlatform("/tmp/x/qitong-wake", "C:\\Temp\\qitong-wake.exe"),
           {OnPlatform("/usr/bin/qitong-wake", "C:\\Tools\\qitong-wake.exe")}),
       "",
       platform::kPosix
           ? "problem: UDP port 19730 (the qitong-wake window's) is held by "
             "qitong-wake (pid 4244), which runs /tmp/x/qitong-wake, not the "
             "window (/usr/bin/qitong-wake): the window cannot send while it "
             "is"
           : "problem: UDP port 19730 (the qitong-wake window's) is held by "
             "qitong-wake (pid 4244), which runs C:\\Temp\\qitong-wake.exe, "
             "not the window (C:\\Tools\\qitong-wake.exe): the window cannot "
             "send while it is",
       true},
      {"another program holds it", HeldBy(77, "nc"), "",
       "problem: UDP port 19730 (the qitong-wake window's) is held by nc "
       "(pid 77): the window cannot send while it is",
       true},
      {"a program merely calling itself qitong-wake",
       HeldBy(78, "qitong-wake", "/tmp/x/nc", {"/usr/bin/qitong-wake"}), "",
       "problem: UDP port 19730 (the qitong-wake window's) is held by "
       "qitong-wake (pid 78), which runs /tmp/x/nc, not the window "
       "(/usr/bin/qitong-wake): the window cannot send while it is",
       true},
      {"a holder whose name would drive the terminal",
       HeldBy(79,
              "\x1b]0;owned\x07\xc2\x9b"
              "2J"),
       "",
       "problem: UDP port 19730 (the qitong-wake window's) is held by "
       "\\x1b]0;owned\\x07\\xc2\\x9b2J (pid 79): the window cannot send "
       "while it is",
       true},
      {"an interface name with control bytes",
       [](DoctorFacts& f) { f.up.push_back("ev\x1b[1mil"); }, "",
       "  ev\\x1b[1mil is up, with no IPv4 address", false},
      {"a holder this user cannot see", HeldBy(0, ""), "",
       "problem: UDP port 19730 (the qitong-wake window's) is held by a "
       "process this user cannot see: the window cannot send while it is",
       true},
      {"the port cannot be checked",
       [](DoctorFacts& f) {
         // An unknown port state with its error gives a note, not a problem.
         f.window_port = DoctorFacts::Port::kUnknown;
         f.window_port_error = "Too many open files";
       },
       "",
       "note: UDP port 19730 (the qitong-wake window's) could not be "
       "checked: Too many open files",
       false},
  };
  for (const auto& c : cases) {
    // Each row starts from a healthy machine, so only its own change can bring its finding.
    DoctorFacts facts = Healthy();
    c.change(facts);
    const std::vector<Finding> findings = Judge(facts, c.interface_name);
    const std::string shown = Shown(findings);
    // The appended newline makes the expected text end where a shown line ends; names with control
    // bytes are expected with those bytes escaped as \x sequences.
    EXPECT_NE(shown.find(c.finding + "\n"), std::string::npos)
        << c.what << ":\n"
        << shown;
    // Checked apart from the line, so a right finding with the wrong verdict still fails.
    EXPECT_EQ(AnythingWrong(findings), c.wrong) << c.what << ":\n" << shown;
  }
}

}  // namespace
}  // namespace qitong::cli
