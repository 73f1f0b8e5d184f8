// The target readers: arguments and target files, every form they take,
// every refusal and the line that says it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/core/parse.h"
#include "cli/core/platform.h"
#include "cli/core/send_plan.h"
#include "cli/core/status_plan.h"
#include "cli/core/targets.h"
#include "tests/cli_fake_lookups.h"

namespace qitong::cli {
namespace {

using namespace std::string_literals;

// The six bytes the first target of targets.txt must parse to.
constexpr MacAddress kMac = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};

// Without an ethers database (Windows) a name of a machine is refused.
constexpr bool kHostNames = platform::kEthers;
// Every MAC refusal ends with this tail where host names are read and with nothing otherwise, so
// one expected string fits both platforms.
constexpr const char* kOrAHostName =
    kHostNames ? " or a host name to look up in /etc/ethers" : "";
// The usage shown after an "unexpected" word; the HOST form is listed only where names can be
// looked up.
constexpr const char* kLineForms =
    kHostNames ? "MAC [NAME] [ADDRESS[:PORT]] or HOST [ADDRESS[:PORT]]"
               : "MAC [NAME] [ADDRESS[:PORT]]";
// The complete refusal of a name where kHostNames is false; the name is quoted with single quotes
// like the other refusals.
std::string NoEthers(const std::string& name) {
  return "'" + name +
         "' is not a MAC address, and Windows has no /etc/ethers to look "
         "names up in; give the MAC address";
}

// ReadTarget takes one argument: a MAC gives a target with mac set, a name gives a target with no
// mac (or a refusal without ethers), and each other form gets the same message quoting the text.
TEST(ReadTargetTest, NamesTheArgumentAndTheFormsItRefuses) {
  EXPECT_TRUE(ReadTarget("00:11:22:33:44:55")->mac);
  const Result<Target> host = ReadTarget("lab-pc3.example");
  if (kHostNames) {
    ASSERT_TRUE(host);
    EXPECT_FALSE(host->mac);  // looked up in /etc/ethers later
  } else {
    EXPECT_EQ(host.error(), NoEthers("lab-pc3.example"));
  }
  // Each bad text beside the way the error quotes it: an empty argument shows as '' and a tab
  // shows as \x09, so control bytes never reach the terminal raw.
  const struct {
    const char* text;
    const char* quoted;
  } refusals[] = {
      {"00-11:22-33-44-55", "'00-11:22-33-44-55'"},
      {"", "''"},
      {"00:11:22:33:44:55x", "'00:11:22:33:44:55x'"},
      {"bad\tname", "'bad\\x09name'"},
      {"192.0.2", "'192.0.2'"},  // an address cut short is no host name
  };
  // Mixed separators, trailing junk, a control byte and a cut-short address all get one wording,
  // the list of the four accepted MAC forms.
  for (const auto& c : refusals) {
    const Result<Target> target = ReadTarget(c.text);
    EXPECT_FALSE(target) << c.text;
    EXPECT_EQ(target.error(),
              std::string(c.quoted) +
                  " is not a MAC address (00:11:22:33:44:55, "
                  "00-11-22-33-44-55, 0011.2233.4455 or 001122334455)" +
                  kOrAHostName);
  }
}

TEST(ReadTargetTest, ReportsEveryBadArgumentWithNothingKeptForThem) {
  // The bad arguments are skipped rather than stopping the read, so the two good ones stay. Origin
  // counts positions among all arguments from 1, which makes the second kept target "argument 3",
  // not 2.
  const TargetList list =
      ReadTargetArguments({"00:11:22:33:44:55", "x:y", "001122334455", "-"});
  EXPECT_EQ(list.targets.size(), 2U);
  EXPECT_EQ(Origin(list, list.targets[1]), "argument 3");
  // One error per bad argument, in argument order.
  ASSERT_EQ(list.errors.size(), 2U);
  EXPECT_TRUE(list.errors[0].starts_with("'x:y' is not a MAC address"));
  EXPECT_TRUE(list.errors[1].starts_with("'-' is not a MAC address"));
}

std::string Fixture(const char* name) {
  // QITONG_TEST_DATA names the directory that holds the fixtures; the whole file is read into one
  // string.
  std::ifstream file(std::string(QITONG_TEST_DATA) + "/" + name);
  std::stringstream contents;
  contents << file.rdbuf();
  return contents.str();
}

TEST(ReadTargetFileTest, ReadsEthersLinesCommentsAndDestinations) {
  // The second argument prefixes every error and every Origin as "lab.txt:LINE".
  const TargetList list = ReadTargetFile(Fixture("targets.txt"), "lab.txt");
  if (kHostNames) {
    // gtest builds the streamed message only when the assertion fails, and errors[0] exists then.
    ASSERT_TRUE(list.errors.empty()) << list.errors[0];
    ASSERT_EQ(list.targets.size(), 6U);
  } else {
    EXPECT_EQ(list.errors, std::vector<std::string>{"lab.txt:8: " +
                                                    NoEthers("workstation")});
    ASSERT_EQ(list.targets.size(), 5U);
  }
  const auto& t = list.targets;
  EXPECT_EQ(t[0].mac, kMac);
  EXPECT_EQ(Origin(list, t[0]), "lab.txt:2");
  EXPECT_FALSE(t[0].destination);
  EXPECT_EQ(t[1].name, "printer");
  EXPECT_EQ(t[2].name, "bench-3");
  EXPECT_EQ(t[2].destination->host, "192.0.2.255");
  // A destination written without :PORT leaves port empty.
  EXPECT_FALSE(t[2].destination->port);
  EXPECT_EQ(Origin(list, t[3]), "lab.txt:5");
  EXPECT_EQ(t[3].destination->host, "198.51.100.255");
  EXPECT_EQ(t[3].destination->port, 7);
  EXPECT_EQ(t[4].mac, (MacAddress{8, 0, 0x20, 1, 2, 3}));
  EXPECT_EQ(t[4].name, "sun");
  // t[5] exists only where names are read.
  if (!kHostNames) return;
  // A host-name target has no mac; its host holds the name to look up.
  EXPECT_FALSE(t[5].mac);
  EXPECT_EQ(t[5].host, "workstation");
  EXPECT_EQ(t[5].destination->port, 4000);
}

// A second column holding an IPv4 address counts as the name when a third column follows and as
// the destination when it is last. An address with a port can only be a destination, so a word
// after it is unexpected.
TEST(ReadTargetFileTest, AnAddressInTheNameColumnBeforeADestination) {
  const TargetList list = ReadTargetFile(
      "00:11:22:33:44:55 192.0.2.11 192.0.2.255\n"  // a host without a name
      "00:11:22:33:44:66 192.0.2.12\n"              // still the destination
      "00:11:22:33:44:77 192.0.2.13 198.51.100.255:7\n"
      "00:11:22:33:44:88 192.0.2.14:9 192.0.2.255\n",  // a port: no name
      "lab.txt");
  ASSERT_EQ(list.targets.size(), 3U);
  EXPECT_EQ(list.targets[0].name, "192.0.2.11");
  EXPECT_EQ(list.targets[0].destination->host, "192.0.2.255");
  // An empty name means the line gave only a MAC and a destination.
  EXPECT_EQ(list.targets[1].name, "");
  EXPECT_EQ(list.targets[1].destination->host, "192.0.2.12");
  EXPECT_EQ(list.targets[2].name, "192.0.2.13");
  EXPECT_EQ(list.targets[2].destination->port, 7);
  ASSERT_EQ(list.errors.size(), 1U);
  EXPECT_TRUE(list.errors[0].starts_with("lab.txt:4: unexpected '192.0.2.255'"))
      << list.errors[0];
}

// Each bad line gives exactly one error, prefixed with the file name ("-" here) and the line
// number counted from 1.
TEST(ReadTargetFileTest, NamesTheFileAndLineOfEachError) {
  const TargetList list = ReadTargetFile(
      "00:11:22:33:44:55\r\n"  // CRLF is fine
      "00:11:22:33:44\n"       // 2: short
      "00:11:22:33:44:55 pc 192.0.2.1 extra\n"
      "00:11:22:33:44:55 192.0.2.1:0\n"
      "00:11:22:33:44:55 pc_1\n"
      "host 192.0.2.1 198.51.100.1\n"  // 6: two destinations
      "192.0.2.1\n"                    // 7: an address wakes nothing
      "\t# only a comment\n"
      "00:11:22:33:44:66",  // 9: no final newline
      "-");
  ASSERT_EQ(list.targets.size(), 2U);
  EXPECT_EQ(Origin(list, list.targets[1]), "-:9");
  const std::string usage = std::string(" (a line is ") + kLineForms + ")";
  const std::vector<std::string> expected = {
      "-:2: '00:11:22:33:44' is not a MAC address (" + std::string(kMacForms) +
          ")" + kOrAHostName,
      "-:3: unexpected 'extra'" + usage,
      "-:4: destination port 0 is out of range (1 to 65535)",
      "-:5: unexpected 'pc_1'" + usage,
      kHostNames ? "-:6: unexpected '198.51.100.1'" + usage
                 : "-:6: " + NoEthers("host"),
      "-:7: '192.0.2.1' is not a MAC address (" + std::string(kMacForms) + ")" +
          kOrAHostName,
  };
  EXPECT_EQ(list.errors, expected);
}

// A file as other editors save it, and files with many or long mistakes:
// one true line each, never a screenful.
TEST(ReadTargetFileTest, EncodingsAndLongMistakes) {
  const std::string not_mac =
      " is not a MAC address (" + std::string(kMacForms) + ")" + kOrAHostName;
  const std::string usage = std::string(" (a line is ") + kLineForms + ")";
  // A UTF-16 file gets one error naming only the file, with no line number, because the whole file
  // is refused.
  const std::string utf16 = "f.txt: the file is UTF-16 text; save it as UTF-8";
  std::string bad_lines;
  // 25 lines of 6 bytes each, one error apiece: enough to pass the limit of 20 shown errors.
  for (int i = 0; i < 25; ++i) bad_lines += "00:11\n";
  std::vector<std::string> first_20;
  for (int i = 1; i <= 20; ++i) {
    first_20.push_back("f.txt:" + std::to_string(i) + ": '00:11'" + not_mac);
  }
  // 64 bytes is the longest text quoted whole; one byte more is cut to these 64 and followed by
  // "...".
  const std::string x64(64, 'x');
  // The string is 1 + 40 × 2 = 81 bytes. Cutting at 64 would split the 32nd é, so the quote keeps
  // 63 bytes, 'a' plus 31 é.
  std::string accents = "a";  // each é is two bytes, so byte 64 is inside one
  for (int i = 0; i < 40; ++i) accents += "\u00e9";
  // Takes the vector by value, so first_20 stays whole for the next case.
  const auto with = [](std::vector<std::string> lines, std::string last) {
    lines.push_back(std::move(last));
    return lines;
  };
  // Each row gives file contents, the number of targets expected and the full error list. A BOM is
  // skipped. UTF-16 is found with or without a BOM, while a single NUL is quoted as an ordinary
  // byte. "one more" keeps 21 × 6 bytes, 21 lines, so the count reads "1 more error" in the
  // singular. The long port has no final newline.
  const struct {
    const char* what;
    std::string contents;
    std::size_t targets;
    std::vector<std::string> errors;
  } cases[] = {
      {"a UTF-8 BOM is skipped",
       "\xEF\xBB\xBF"
       "00:11:22:33:44:55\r\n",
       1,
       {}},
      {"and is not shown in an error",
       "\xEF\xBB\xBF"
       "00:11:22:33:44\n",
       0,
       {"f.txt:1: '00:11:22:33:44'" + not_mac}},
      {"UTF-16LE with its BOM",
       "\xFF\xFE"
       "0\0000\0:\0\r\0\n\0"s,
       0,
       {utf16}},
      {"UTF-16BE with its BOM", "\xFE\xFF\0000\0000\0:"s, 0, {utf16}},
      {"UTF-16LE without a BOM", "0\0000\0:\0001\0001\0"s, 0, {utf16}},
      {"a NUL here and there is not UTF-16",
       "00:11:22:33:44:55\0\n"s,
       0,
       {"f.txt:1: " + Quoted("00:11:22:33:44:55\0"s) + not_mac}},
      {"the first 20 errors, then a count", bad_lines, 0,
       with(first_20, "f.txt: 5 more errors not shown")},
      {"one more", bad_lines.substr(0, 21 * 6), 0,
       with(first_20, "f.txt: 1 more error not shown")},
      {"a long target is cut",
       x64 + "yyyy\n",
       0,
       {"f.txt:1: '" + x64 + "...'" + not_mac}},
      {"64 bytes are not", x64 + "\n", 0, {"f.txt:1: '" + x64 + "'" + not_mac}},
      {"a long word is cut between characters",
       "00:11:22:33:44:55 pc " + accents + "\n",
       0,
       {"f.txt:1: unexpected '" + accents.substr(0, 63) + "...'" + usage}},
      {"a long destination is cut",
       "00:11:22:33:44:55 " + x64 + "x:7\n",
       0,
       {"f.txt:1: destination '" + x64 +
        "...' is not an IPv4 address or host name, with an optional :PORT"}},
      {"and a long port",
       "00:11:22:33:44:55 192.0.2.1:" + std::string(70, '9'),
       0,
       {"f.txt:1: destination port '" + std::string(64, '9') +
        "...' is out of range (1 to 65535)"}},
  };
  // Every case is read as "f.txt", and the whole error list is compared, not just its first line.
  for (const auto& c : cases) {
    const TargetList list = ReadTargetFile(c.contents, "f.txt");
    EXPECT_EQ(list.targets.size(), c.targets) << c.what;
    EXPECT_EQ(list.errors, c.errors) << c.what;
  }
}

TEST(ReadTargetFileTest, BlankLinesCostNothing) {
  // 1 << 20, that is 1,048,576 newlines: no targets and no errors.
  const TargetList list = ReadTargetFile(std::string(1 << 20, '\n'), "f.txt");
  EXPECT_TRUE(list.errors.empty());
  // The capacity is checked, not the size: reading reserves no target storage for lines that hold
  // none.
  EXPECT_EQ(list.targets.capacity(), 0U);
}

// send and status take their targets the same way, from arguments and
// files: both refuse the same lists, each in its own words where they
// differ. Where a case names something, it is each command's own kind of
// target (a MAC address, a host), over TCP for status.
TEST(TargetListsTest, SendAndStatusRefuseTheSameLists) {
  // named adds one target given on the command line; port is the --port text. send is compared
  // only up to the first newline of its problems, and status in full.
  const struct {
    const char* what;
    bool named;
    std::vector<std::string> files;
    std::string port;
    std::string send;    // the first line of send's problems
    std::string status;  // all of status's
  } cases[] = {
      {"nothing named",
       false,
       {},
       "",
       "no target: give MAC addresses, host names or -f FILE",
       "no host: give host names, IPv4 addresses or -f FILE"},
      {"files that name nothing",
       false,
       {"empty.txt"},
       "",
       "no target in the files given",
       "no host to probe in the files given"},
      {"a file that cannot be read",
       true,
       {"gone.txt"},
       "",
       "cannot read gone.txt",
       "cannot read gone.txt"},
      {"a file too large for targets",
       true,
       {"/dev/zero"},
       "",
       "/dev/zero is larger than 64 MiB, too large for a list of targets",
       "/dev/zero is larger than 64 MiB, too large for a list of targets"},
      {"port 0",
       true,
       {},
       "0",
       "--port 0 is out of range (1 to 65535)",
       "--port 0 is out of range (1 to 65535)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh fake per case; empty.txt is served from it and holds only blank and comment lines.
    FakeLookups lab;
    lab.files = {{"empty.txt", "\n# nothing yet\n\n"}};
    SendOptions send;
    // With a target named, the refusal has to come from the files or the port, not from "no
    // target".
    if (c.named) send.targets = {"00:11:22:33:44:55"};
    send.files = c.files;
    send.port = c.port;
    const Result<SendPlan> send_plan = MakeSendPlan(send, lab);
    ASSERT_FALSE(send_plan);
    EXPECT_EQ(send_plan.error().substr(0, send_plan.error().find('\n')),
              c.send);
    StatusOptions status;
    if (c.named) status.hosts = {"192.0.2.11"};
    status.files = c.files;
    // Status gets port 7 unless the case sets one, so the port causes a refusal only in the "port
    // 0" case.
    status.port = c.port.empty() ? "7" : c.port;
    const Result<StatusPlan> status_plan = MakeStatusPlan(status, lab);
    ASSERT_FALSE(status_plan);
    EXPECT_EQ(status_plan.error(), c.status);
  }
}

}  // namespace
}  // namespace qitong::cli
