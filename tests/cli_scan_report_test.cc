// What scan prints, read back the way send -f reads it.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/core/ipv4.h"
#include "cli/core/scan_report.h"
#include "cli/core/targets.h"
#include "tests/cli_test_support.h"

namespace qitong::cli {
namespace {

MacAddress Mac(std::uint8_t last) { return {0x02, 0, 0, 0, 0, last}; }

// A reverse lookup's answer is used (the host column, --json's "name")
// only as a plain host name: whatever else /etc/hosts, an NSS module or a
// resolver gives may reach an inventory or a template.
TEST(ScanReportTest, OnlyAPlainHostNameIsUsed) {
  const struct {
    std::string name;
    bool used;
  } cases[] = {
      {"pc1.lab", true},     {"sender-a", true},
      {"", false},           {"{{7*191}}{{lookup(\"pipe\",\"id\")}}", false},
      {"pc1\n", false},      {"bad name", false},
      {"192.0.2.99", false}, {"实验室", false},
      {"pc1;id", false},     {"-pc1", false},
  };
  for (const auto& c : cases) {
    ScanHost host;
    host.address = Ip("192.0.2.7");
    host.name = c.name;
    const std::optional<std::string> used = UsableName(host);
    EXPECT_EQ(used.has_value(), c.used) << c.name;
    if (used) {
      EXPECT_EQ(*used, c.name);
    }
    EXPECT_EQ(HostColumn(host), c.used ? c.name : "192.0.2.7") << c.name;
  }
}

// What scan prints is what send -f reads: each line back to its MAC, with
// the subnet's broadcast as its destination, whatever the name was.
TEST(ScanReportTest, TheLinesReadBackAsTheHostsFound) {
  std::vector<ScanHost> hosts = FoundHosts({
      {Ip("192.0.2.50"), Mac(7)},
      {Ip("192.0.2.11"), Mac(1)},
      {Ip("192.0.2.50"), Mac(6)},
      {Ip("192.0.2.11"), Mac(1)},  // the same reply twice
      {Ip("192.0.2.12"), Mac(2)},
      {Ip("192.0.2.13"), Mac(3)},
      {Ip("192.0.2.14"), Mac(4)},
  });
  ASSERT_EQ(hosts.size(), 6u);
  hosts[0].name = "pc1.lab";
  hosts[1].name = "192.0.2.99";  // a name that reads as an address
  hosts[2].name = "bad name";    // one that would split the line
  hosts[3].name = "实验室";      // one send -f does not take as a name
  ScanSegment segment;
  segment.interface_name = "eth0";
  segment.broadcast = Ip("192.0.2.255");
  segment.ranges = {"192.0.2.0/24", "192.0.2.50"};
  EXPECT_EQ(ScanHeader(segment, 1797490800000),
            "# qitong-wol scan, 2026-12-17T07:00:00.000Z, eth0: 192.0.2.0/24 "
            "192.0.2.50\n");
  const std::string lines = ScanLines(segment, hosts);
  EXPECT_EQ(lines,
            "02:00:00:00:00:01 pc1.lab    192.0.2.255\n"
            "02:00:00:00:00:02 192.0.2.12 192.0.2.255\n"
            "02:00:00:00:00:03 192.0.2.13 192.0.2.255\n"
            "02:00:00:00:00:04 192.0.2.14 192.0.2.255\n"
            "# address conflict: more than one MAC address answers for "
            "192.0.2.50\n"
            "02:00:00:00:00:06 192.0.2.50 192.0.2.255\n"
            "02:00:00:00:00:07 192.0.2.50 192.0.2.255\n");
  EXPECT_FALSE(hosts[3].conflict);
  EXPECT_TRUE(hosts[4].conflict && hosts[5].conflict);

  const TargetList read =
      ReadTargetFile(ScanHeader(segment, 0) + lines, "lab.txt");
  EXPECT_TRUE(read.errors.empty()) << read.errors.front();
  ASSERT_EQ(read.targets.size(), hosts.size());
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    EXPECT_EQ(read.targets[i].mac, hosts[i].mac) << i;
    ASSERT_TRUE(read.targets[i].destination) << i;
    EXPECT_EQ(read.targets[i].destination->host, "192.0.2.255") << i;
    EXPECT_EQ(read.targets[i].name, HostColumn(hosts[i])) << i;
  }
}

}  // namespace
}  // namespace qitong::cli