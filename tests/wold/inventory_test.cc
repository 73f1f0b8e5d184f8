// The service's hosts from its host files: groups named after the files,
// destinations as send uses them, and every refusal with its line.
#include "wold/core/inventory.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace qitong::wold {
namespace {

TEST(InventoryTest, GroupsAreTheFilesAndDestinationsDefaultAsSendDoes) {
  // ReadInventory takes path and contents pairs, and hosts come out in file order, then line
  // order.
  const cli::Result<Inventory> inventory = ReadInventory({
      {"/etc/qitong-wol/hosts.d/lab.txt",
       "# the lab\n"
       "00:11:22:33:44:55 pc1 192.0.2.255\n"
       "\n"
       "00-11-22-33-44-56 pc2 192.0.2.255:7  # a comment\n"},
      {"home.txt",
       "001122334457 nas\n00:11:22:33:44:58 printer.lan nas.lan:9\n"},
      {"plain", "00:11:22:33:44:59 tv\n"},
  });
  // ASSERT ends the test here, so a failed Result is never dereferenced below.
  ASSERT_TRUE(inventory) << inventory.error();
  const struct {
    const char* name;
    const char* mac;
    const char* group;
    const char* destination;
    std::size_t line;
  } expected[] = {
      {"pc1", "00:11:22:33:44:55", "lab", "192.0.2.255:9", 2},
      {"pc2", "00:11:22:33:44:56", "lab", "192.0.2.255:7", 4},
      {"nas", "00:11:22:33:44:57", "home", "255.255.255.255:9", 1},
      {"printer.lan", "00:11:22:33:44:58", "home", "nas.lan:9", 2},
      {"tv", "00:11:22:33:44:59", "plain", "255.255.255.255:9", 1},
  };
  ASSERT_EQ(inventory->hosts().size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const Host& host = inventory->hosts()[i];
    EXPECT_EQ(host.name, expected[i].name);
    EXPECT_EQ(host.MacText(), expected[i].mac) << host.name;
    EXPECT_EQ(host.group, expected[i].group) << host.name;
    EXPECT_EQ(host.Destination(), expected[i].destination) << host.name;
    EXPECT_EQ(host.line, expected[i].line) << host.name;
  }
  // Find returns a pointer into hosts() and matches only the exact, case-sensitive name; "NAS" and
  // the prefix "pc" both give null.
  EXPECT_EQ(inventory->Find("nas"), &inventory->hosts()[2]);
  EXPECT_EQ(inventory->Find("NAS"), nullptr);
  EXPECT_EQ(inventory->Find("pc"), nullptr);
  EXPECT_TRUE(inventory->HasGroup("lab"));
  // Groups are known by the file name with ".txt" removed, not by the file name itself.
  EXPECT_FALSE(inventory->HasGroup("lab.txt"));
}

TEST(InventoryTest, RefusesEveryBadLineWithItsFileAndLine) {
  const struct {
    const char* contents;
    std::vector<std::string> errors;
  } cases[] = {
      {"00:11:22:33:44:55\n",
       {"lab.txt:1: the line has no name (a line is MAC NAME "
        "[ADDRESS[:PORT]])"}},
      {"pc1 192.0.2.255\n",
       {"lab.txt:1: 'pc1' has no MAC address (a line is MAC NAME "
        "[ADDRESS[:PORT]])"}},
      {"00:11:22:33:44:55 pc1\n\n00:11:22:33:44:zz pc2\n",
       {"lab.txt:3: '00:11:22:33:44:zz' is not a MAC address "
        "(00:11:22:33:44:55, 00-11-22-33-44-55, 0011.2233.4455 or "
        "001122334455) or a host name to look up in /etc/ethers"}},
      {"00:11:22:33:44:55 pc1\n00:11:22:33:44:56 PC1\n",
       {"lab.txt:2: 'PC1' is listed already, at lab.txt:1"}},
      {"00:11:22:33:44:55 pc1 192.0.2.1:99999\n", {}},  // checked below
  };
  for (const auto& c : cases) {
    const cli::Result<Inventory> inventory =
        ReadInventory({{"lab.txt", c.contents}});
    ASSERT_FALSE(inventory) << c.contents;
    // For the out-of-range port only the "file:line: " prefix is checked, not the wording.
    if (c.errors.empty()) {
      EXPECT_TRUE(inventory.error().starts_with("lab.txt:1: "))
          << inventory.error();
      continue;
    }
    // Expected errors are joined by newlines with no trailing newline, which is the form a
    // multi-error result takes.
    std::string joined;
    for (const std::string& line : c.errors) {
      joined += (joined.empty() ? "" : "\n") + line;
    }
    EXPECT_EQ(inventory.error(), joined);
  }
}

TEST(InventoryTest, ANameIsListedOnceAcrossFilesAndAllProblemsAreSaid) {
  const cli::Result<Inventory> inventory = ReadInventory({
      {"lab.txt", "00:11:22:33:44:55 pc1\n"},
      {"home.txt", "bad line here and more\n00:11:22:33:44:66 pc1\n"},
  });
  ASSERT_FALSE(inventory);
  // A problem in one file does not stop the reading: both lines are reported, and the duplicate
  // names the file and line where pc1 was first listed.
  EXPECT_EQ(inventory.error(),
            "home.txt:1: unexpected 'line' (a line is MAC [NAME] "
            "[ADDRESS[:PORT]] or HOST [ADDRESS[:PORT]])\n"
            "home.txt:2: 'pc1' is listed already, at lab.txt:1");
}

TEST(InventoryTest, LoadReadsEachPathAndSaysWhichCouldNotBeRead) {
  const std::map<std::string, std::string> disk = {
      {"a/lab.txt", "00:11:22:33:44:55 pc1\n"},
      {"a/home.txt", "00:11:22:33:44:56 nas\n"},
  };
  // read serves contents from the map disk, so LoadInventory can be tested without touching the
  // file system.
  const ReadFile read =
      [&](const std::string& path) -> cli::Result<std::string> {
    const auto found = disk.find(path);
    if (found == disk.end()) return cli::Fail("No such file or directory");
    return found->second;
  };
  const cli::Result<Inventory> good =
      LoadInventory({"a/lab.txt", "a/home.txt"}, read);
  ASSERT_TRUE(good) << good.error();
  ASSERT_EQ(good->hosts().size(), 2u);
  // The group comes from the path's file name, so "a/home.txt" gives "home".
  EXPECT_EQ(good->hosts()[1].group, "home");

  const cli::Result<Inventory> bad =
      LoadInventory({"a/lab.txt", "a/gone.txt"}, read);
  ASSERT_FALSE(bad);
  // A read failure is reported as the path followed by ": " and the reader's message.
  EXPECT_EQ(bad.error(), "a/gone.txt: No such file or directory");
}

TEST(InventoryTest, GroupNameIsTheFileNameWithoutTxt) {
  const struct {
    const char* path;
    const char* group;
  } cases[] = {
      {"lab.txt", "lab"},       {"/etc/qitong-wol/hosts.d/home.txt", "home"},
      {"dir/office", "office"}, {".txt", ".txt"},
      {"a.b.txt", "a.b"},
  };
  // Directories are dropped and a trailing ".txt" is removed only when something is left, so
  // ".txt" stays ".txt" and "a.b.txt" becomes "a.b".
  for (const auto& c : cases) EXPECT_EQ(GroupName(c.path), c.group) << c.path;
}

}  // namespace
}  // namespace qitong::wold
