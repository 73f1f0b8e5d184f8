// scan --save's merge: the user's lines and comments kept in their order,
// a known MAC keeping its name and taking scan's destination, a new MAC
// added as scan names it, and a line whose name now leads to another
// machine said.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "cli/core/host_merge.h"
#include "tests/cli_test_support.h"

namespace qitong::cli {
namespace {

// MergeHostFile writes this header before the newly added lines, and never for updates alone.
constexpr const char* kHeader = "# qitong-wol scan, now, qw0: 192.0.2.0/24\n";

// A scanned host: MAC 02:00:00:00:00:<last>, its address, the name scan gave it, and destination
// 192.0.2.255.
HeardHost Heard(int last, const char* address, const char* name) {
  return {{0x02, 0, 0, 0, 0, static_cast<std::uint8_t>(last)},
          Ip(address),
          name,
          "192.0.2.255"};
}

// A known MAC keeps the user's name, MAC spelling and trailing comment along with the spaces
// before it. Its fields are respaced to single spaces and its destination is replaced by scan's,
// keeping a user port. A line already matching, like the tv line, is left byte for byte and not
// counted as updated. Every line of a MAC listed twice is updated.
TEST(HostMergeTest, TheUsersFileIsKeptAndWhatWasHeardMergedIn) {
  struct Case {
    const char* what;
    std::string before;
    std::vector<HeardHost> heard;
    std::string after;
    std::size_t added;
    std::size_t updated;
  };
  // A missing name, or one that is only an address, takes scan's name. Unknown MACs go after the
  // user's lines under the header, and a MAC heard twice is added once, with its first name. An
  // unended last line is given "\n", while CRLF lines keep theirs.
  const Case cases[] = {
      {"a new file",
       "",
       {Heard(1, "192.0.2.11", "pc1.lab"),
        Heard(2, "192.0.2.12", "192.0.2.12")},
       std::string(kHeader) + "02:00:00:00:00:01 pc1.lab    192.0.2.255\n"
                              "02:00:00:00:00:02 192.0.2.12 192.0.2.255\n",
       2,
       0},
      {"a known MAC keeps its name, spelling and comment",
       "# my machines\n"
       "\n"
       "02-00-00-00-00-01   desk   10.0.0.255   # under the desk\n"
       "02:00:00:00:00:09 nas 10.0.0.255\n",
       {Heard(1, "192.0.2.11", "pc1.lab")},
       "# my machines\n"
       "\n"
       "02-00-00-00-00-01 desk 192.0.2.255   # under the desk\n"
       "02:00:00:00:00:09 nas 10.0.0.255\n",
       0,
       1},
      {"its port is the user's; a line saying it all is left alone",
       "02:00:00:00:00:01 desk 10.0.0.255:7\n"
       "02:00:00:00:00:02  tv  192.0.2.255\n",
       {Heard(1, "192.0.2.11", "pc1.lab"), Heard(2, "192.0.2.12", "tv.lab")},
       "02:00:00:00:00:01 desk 192.0.2.255:7\n"
       "02:00:00:00:00:02  tv  192.0.2.255\n",
       0,
       1},
      {"a line without a name, or an address for one, takes scan's",
       "02:00:00:00:00:01\n"
       "02:00:00:00:00:02 192.0.2.99 192.0.2.255\n",
       {Heard(1, "192.0.2.11", "pc1.lab"), Heard(2, "192.0.2.12", "tv.lab")},
       "02:00:00:00:00:01 pc1.lab 192.0.2.255\n"
       "02:00:00:00:00:02 tv.lab 192.0.2.255\n",
       0,
       2},
      {"new MACs after the user's lines, a last line ended, CRLF kept",
       "02:00:00:00:00:01 desk 10.0.0.255\r\n"
       "192.0.2.50",
       {Heard(3, "192.0.2.13", "a.lab"), Heard(1, "192.0.2.11", "x"),
        Heard(3, "192.0.2.14", "b.lab")},
       "02:00:00:00:00:01 desk 192.0.2.255\r\n"
       "192.0.2.50\n" +
           std::string(kHeader) + "02:00:00:00:00:03 a.lab 192.0.2.255\n",
       1,
       1},
      {"every line of a MAC listed twice",
       "02:00:00:00:00:01 desk\n"
       "02:00:00:00:00:01 desk-wifi\n",
       {Heard(1, "192.0.2.11", "pc1.lab")},
       "02:00:00:00:00:01 desk 192.0.2.255\n"
       "02:00:00:00:00:01 desk-wifi 192.0.2.255\n",
       0,
       2},
      {"nothing heard",
       "02:00:00:00:00:01 desk\n",
       {},
       "02:00:00:00:00:01 desk\n",
       0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result<MergedHostFile> merged =
        MergeHostFile(c.before, "lab.txt", c.heard, {}, kHeader);
    ASSERT_TRUE(merged) << merged.error();
    EXPECT_EQ(merged->contents, c.after);
    EXPECT_EQ(merged->added, c.added);
    EXPECT_EQ(merged->updated, c.updated);
    EXPECT_TRUE(merged->moved.empty());
  }
}

TEST(HostMergeTest, ANameThatNowLeadsToAnotherMachineIsSaid) {
  const std::string before =
      "02:00:00:00:00:01 desk 192.0.2.255\n"
      "# the printer, by address\n"
      "02:00:00:00:00:02 192.0.2.20 192.0.2.255\n"
      "02:00:00:00:00:03 gone\n"
      "02:00:00:00:00:04 same 192.0.2.255\n";
  // Each line's name is listed in file order, address-like names included, and the comment line is
  // skipped.
  const Result<std::vector<std::string>> names =
      HostFileNames(before, "lab.txt");
  ASSERT_TRUE(names) << names.error();
  EXPECT_EQ(*names,
            (std::vector<std::string>{"desk", "192.0.2.20", "gone", "same"}));
  // "gone" did not resolve; "same" leads to its own MAC.
  const std::map<std::string, std::uint32_t, std::less<>> resolved = {
      {"desk", Ip("192.0.2.10")}, {"same", Ip("192.0.2.40")}};
  const std::vector<HeardHost> heard = {
      Heard(7, "192.0.2.10", "192.0.2.10"),
      Heard(8, "192.0.2.20", "printer.lab"),
      Heard(4, "192.0.2.40", "same.lab"),
  };
  const Result<MergedHostFile> merged =
      MergeHostFile(before, "lab.txt", heard, resolved, kHeader);
  ASSERT_TRUE(merged) << merged.error();
  EXPECT_EQ(
      merged->moved,
      (std::vector<std::string>{
          "lab.txt:1: desk (02:00:00:00:00:01) resolves to 192.0.2.10, where "
          "02:00:00:00:00:07 answers now",
          "lab.txt:3: 192.0.2.20 (02:00:00:00:00:02) resolves to 192.0.2.20, "
          "where 02:00:00:00:00:08 answers now"}));
  // MACs 07 and 08 are unknown and added; 04 is already in the file.
  EXPECT_EQ(merged->added, 2u);
}

// A malformed MAC line makes MergeHostFile and HostFileNames fail with the same error, beginning
// with the file, the line and the bad text, and nothing is merged.
TEST(HostMergeTest, AFileWithErrorsIsNotMerged) {
  const std::string before =
      "02:00:00:00:00:01 desk\n"
      "02:00:00:00:00 broken\n";
  const std::string error = "lab.txt:2: '02:00:00:00:00' is not a MAC address";
  const Result<MergedHostFile> merged = MergeHostFile(
      before, "lab.txt", {Heard(1, "192.0.2.11", "pc1")}, {}, kHeader);
  ASSERT_FALSE(merged);
  EXPECT_TRUE(merged.error().starts_with(error)) << merged.error();
  const Result<std::vector<std::string>> names =
      HostFileNames(before, "lab.txt");
  ASSERT_FALSE(names);
  EXPECT_EQ(names.error(), merged.error());
}

}  // namespace
}  // namespace qitong::cli
