// Names and groups from the host folders, with a made-up system: the
// order a name is looked up in (ethers, the user's folder, the system's,
// files in name order, first line first), where send and status take a
// found line, and what a name or group found nowhere says.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/core/host_files.h"
#include "cli/core/platform.h"
#include "cli/core/send_plan.h"
#include "cli/core/status_plan.h"
#include "tests/cli_fake_lookups.h"
#include "tests/cli_test_support.h"

namespace qitong::cli {
namespace {

// Only paths are needed: the fake finds a folder's files by prefix in its files map.
constexpr const char* kUser = "/home/u/.config/qitong-wol/hosts.d";
constexpr const char* kSystem = "/etc/qitong-wol/hosts.d";

// Only the last byte varies, so the MAC alone tells which place a match came from.
MacAddress Mac(int last) {
  return {0x02, 0, 0, 0, 0, static_cast<std::uint8_t>(last)};
}

// Names given more than once, each place a different MAC: the ethers
// entry (1), the user's b.txt (2) and a.txt (3), the system's (4).
FakeLookups Folders() {
  FakeLookups lab;
  // The order of HostFolders is the lookup order, so the user's folder is searched first.
  lab.folders = {kUser, kSystem};
  lab.ethers = {{"both", Mac(1)}};
  lab.hosts = {{"router.lab", Ip("192.0.2.1")}, {"pc4", Ip("192.0.2.44")}};
  // notes.md is skipped for not ending in .txt, and sub/deep.txt for lying in a subfolder, since
  // ListHostFiles takes only direct .txt children of a folder.
  lab.files = {
      {std::string(kUser) + "/b.txt",
       "02:00:00:00:00:02 both\n"
       "02:00:00:00:00:02 user 192.0.2.255\n"
       "02:00:00:00:00:02 in-two-user-files\n"},
      {std::string(kUser) + "/a.txt",
       "# the office\n"
       "02:00:00:00:00:03 in-two-user-files 198.51.100.255:7\n"
       "02:00:00:00:00:03 twice-in-a-file\n"
       "02:00:00:00:00:05 twice-in-a-file\n"},
      {std::string(kUser) + "/notes.md", "02:00:00:00:00:09 not-a-host-file\n"},
      {std::string(kSystem) + "/lab.txt",
       "02:00:00:00:00:04 user\n"
       "02:00:00:00:00:04 pc4 router.lab:9\n"},
      {std::string(kSystem) + "/sub/deep.txt", "02:00:00:00:00:09 deeper\n"},
  };
  return lab;
}

TEST(HostFilesTest, ANameIsTheFirstLineInLookupOrder) {
  struct Case {
    const char* name;
    std::optional<MacAddress> mac;
    std::string origin;
    std::string destination;  // host[:port], empty for none
  };
  const std::string user = kUser;
  // 'user' is in b.txt and in the system's lab.txt, and the user's folder wins.
  // 'in-two-user-files' is in a.txt and b.txt, and a.txt wins by name. 'twice-in-a-file' takes its
  // first line, whose origin counts the comment line and so is a.txt:3. Names match
  // case-sensitively, so USER is found nowhere.
  const Case cases[] = {
      {"user", Mac(2), user + "/b.txt:2", "192.0.2.255"},
      {"in-two-user-files", Mac(3), user + "/a.txt:2", "198.51.100.255:7"},
      {"twice-in-a-file", Mac(3), user + "/a.txt:3", ""},
      {"pc4", Mac(4), std::string(kSystem) + "/lab.txt:2", "router.lab:9"},
      {"not-a-host-file", std::nullopt, "", ""},
      {"deeper", std::nullopt, "", ""},
      {"USER", std::nullopt, "", ""},
  };
  FakeLookups lab = Folders();
  HostFiles files(lab);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A found line carries its MAC, a path:line origin and an optional destination whose port is
    // optional too; it is rebuilt below as host[:port].
    const HostLine* line = files.Find(c.name);
    ASSERT_EQ(line != nullptr, c.mac.has_value());
    if (!line) continue;
    EXPECT_EQ(line->mac, *c.mac);
    EXPECT_EQ(line->origin, c.origin);
    std::string destination;
    if (line->destination) {
      destination = line->destination->host;
      if (line->destination->port) {
        destination += ":" + std::to_string(*line->destination->port);
      }
    }
    EXPECT_EQ(destination, c.destination);
  }
}

TEST(HostFilesTest, SendTakesTheLineAndEthersComesFirst) {
  if (!platform::kEthers) GTEST_SKIP() << "no host names on this platform";
  struct Case {
    const char* what;
    std::vector<std::string> targets;
    std::string to;
    std::vector<std::string> sent;  // "MAC (name) -> address:port"
  };
  const Case cases[] = {
      {"ethers before the folders",
       {"both"},
       "",
       {"02:00:00:00:00:01 (both) -> 255.255.255.255:9"}},
      {"the line's destination",
       {"user"},
       "",
       {"02:00:00:00:00:02 (user) -> 192.0.2.255:9"}},
      {"its port and resolved host",
       {"pc4"},
       "",
       {"02:00:00:00:00:04 (pc4) -> 192.0.2.1:9"}},
      {"the line's port",
       {"in-two-user-files"},
       "",
       {"02:00:00:00:00:03 (in-two-user-files) -> 198.51.100.255:7"}},
      {"no destination: the default",
       {"twice-in-a-file"},
       "",
       {"02:00:00:00:00:03 (twice-in-a-file) -> 255.255.255.255:9"}},
      {"--to over the line's",
       {"user"},
       "203.0.113.255",
       {"02:00:00:00:00:02 (user) -> 203.0.113.255:9"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeLookups lab = Folders();
    SendOptions options;
    options.targets = c.targets;
    options.to = c.to;
    const Result<SendPlan> plan = MakeSendPlan(options, lab);
    ASSERT_TRUE(plan) << plan.error();
    std::vector<std::string> sent;
    for (const Outgoing& out : plan->datagrams) {
      // Label and Destination render each datagram as "MAC (name) -> address:port".
      sent.push_back(Label(out) + " -> " + Destination(*plan, out));
    }
    EXPECT_EQ(sent, c.sent);
  }
}

TEST(HostFilesTest, ANameFoundNowhereSaysWhereItWasLookedFor) {
  if (!platform::kEthers) GTEST_SKIP() << "no host names on this platform";
  FakeLookups lab = Folders();
  // A bad line is said beside it, once: it may be the line meant.
  lab.files[std::string(kSystem) + "/typo.txt"] = "02:00:00:00:00 pc9\n";
  SendOptions options;
  // gone.lab is not in the fake's hosts, so resolving c.txt's destination fails.
  lab.files[std::string(kUser) + "/c.txt"] =
      "02:00:00:00:00:06 far gone.lab:9\n";
  // The failures of all three targets are gathered into one error, one message per line, rather
  // than stopping at the first.
  options.targets = {"pc9", "pc10", "far"};
  const Result<SendPlan> plan = MakeSendPlan(options, lab);
  ASSERT_FALSE(plan);
  const std::string nowhere =
      " is not a MAC address (00:11:22:33:44:55, 00-11-22-33-44-55, "
      "0011.2233.4455 or 001122334455) nor a host name in /etc/ethers, " +
      std::string(kUser) + "/*.txt, " + kSystem + "/*.txt";
  const std::string bad_line = std::string(kSystem) + "/typo.txt:1: ";
  const std::string& error = plan.error();
  // A destination that cannot be found is the line's fault, and says so.
  EXPECT_NE(error.find("\n" + std::string(kUser) +
                       "/c.txt:1: cannot find the IPv4 address of 'gone.lab'"),
            std::string::npos)
      << error;
  // pc9's message lists every place searched, in lookup order, and the malformed typo.txt line
  // follows on a line of its own. pc10 gets the same message, but the bad line appears only once,
  // since find equals rfind.
  EXPECT_EQ(error.substr(0, error.find('\n')), "'pc9'" + nowhere);
  EXPECT_NE(error.find("\n" + bad_line), std::string::npos) << error;
  EXPECT_NE(error.find("\n'pc10'" + nowhere), std::string::npos) << error;
  EXPECT_EQ(error.find(bad_line), error.rfind(bad_line)) << error;
}

TEST(HostFilesTest, StatusTakesTheMacAndProbesAGroup) {
  if (!platform::kEthers) GTEST_SKIP() << "no host names on this platform";
  FakeLookups lab = Folders();
  // 'user' now also resolves as a host name, which gives the address probed; its MAC still comes
  // from b.txt.
  lab.hosts.emplace("user", Ip("192.0.2.22"));
  StatusOptions options;
  options.hosts = {"user"};
  options.groups = {"lab"};
  const Result<StatusPlan> plan = MakeStatusPlan(options, lab);
  ASSERT_TRUE(plan) << plan.error();
  struct Probed {
    std::string host;
    std::optional<MacAddress> mac;
    std::uint32_t address;
    bool operator==(const Probed&) const = default;
  };
  std::vector<Probed> probed;
  for (const StatusTarget& target : plan->targets) {
    probed.push_back({target.host, target.mac, target.address});
  }
  // The argument's MAC from the user's folder; the group's lines as -f
  // reads them, in the system's folder.
  const std::vector<Probed> expected = {
      {"user", Mac(2), Ip("192.0.2.22")},
      {"user", Mac(4), Ip("192.0.2.22")},
      {"pc4", Mac(4), Ip("192.0.2.44")},
  };
  // The argument comes first, then the group's lines in file order, each name resolved through the
  // fake's hosts. The pc4 line is probed at pc4's own address, not at its destination router.lab.
  EXPECT_EQ(probed, expected);
}

TEST(HostFilesTest, AGroupIsTheUsersFileBeforeTheSystems) {
  FakeLookups lab = Folders();
  // A lab.txt now exists in both folders, and FindGroupFile returns the user's.
  lab.files[std::string(kUser) + "/lab.txt"] = "02:00:00:00:00:07 pc4\n";
  const Result<std::string> path = FindGroupFile("lab", lab);
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(*path, std::string(kUser) + "/lab.txt");
}

TEST(HostFilesTest, AGroupFoundNowhereIsAUsageErrorSayingWhere) {
  const std::string looked = "(looked for " + std::string(kUser) +
                             "/kitchen.txt, " + kSystem + "/kitchen.txt)";
  // Each case changes the default options and expects this exact usage error. A group is a bare
  // name to which .txt is appended, so 'lab.txt' is looked for as lab.txt.txt, and a name with a
  // folder or a leading dot is refused.
  const Refusal<StatusOptions> cases[] = {
      {"no such file", [](StatusOptions& o) { o.groups = {"kitchen"}; },
       "--group 'kitchen': no such group " + looked},
      {"a folder in the name", [](StatusOptions& o) { o.groups = {"../lab"}; },
       "--group '../lab': a group is the name of a host file, without a "
       "folder or a leading dot"},
      {"hidden", [](StatusOptions& o) { o.groups = {".lab"}; },
       "--group '.lab': a group is the name of a host file, without a "
       "folder or a leading dot"},
      {"the file's own name", [](StatusOptions& o) { o.groups = {"lab.txt"}; },
       "--group 'lab.txt': no such group (looked for " + std::string(kUser) +
           "/lab.txt.txt, " + kSystem + "/lab.txt.txt)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeLookups lab = Folders();
    StatusOptions options;
    c.change(options);
    const Result<StatusPlan> plan = MakeStatusPlan(options, lab);
    ASSERT_FALSE(plan);
    EXPECT_EQ(plan.error(), c.problem);
  }
  // A system with no host folders at all gets a message of its own instead of an empty looked-for
  // list.
  FakeLookups none;
  StatusOptions options;
  options.groups = {"lab"};
  const Result<StatusPlan> plan = MakeStatusPlan(options, none);
  ASSERT_FALSE(plan);
  EXPECT_EQ(plan.error(),
            "--group 'lab': this system has no folder of host files");
}

}  // namespace
}  // namespace qitong::cli
