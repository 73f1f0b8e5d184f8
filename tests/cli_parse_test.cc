// The strict readers of qitong-wol: every accepted form, every refusal and
// its message (the target readers have cli_targets_test.cc).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/core/parse.h"
#include "tests/cli_test_support.h"

namespace qitong::cli {
namespace {

using namespace std::string_literals;

constexpr MacAddress kMac = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};

// Colon, dash, three dotted groups and twelve bare hex digits are all read, in any letter case.
// Colon and dash groups may drop a leading zero, so "8:0:20" reads as 08:00:20.
TEST(ParseMacTest, AcceptsEveryUsualForm) {
  const MacAddress ab = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  const MacAddress sparse = {0x08, 0x00, 0x20, 0x01, 0x02, 0x03};
  const struct {
    const char* text;
    MacAddress mac;
  } cases[] = {
      {"00:11:22:33:44:55", kMac}, {"00-11-22-33-44-55", kMac},
      {"0011.2233.4455", kMac},    {"001122334455", kMac},
      {"aa:bb:cc:dd:ee:ff", ab},   {"AA-BB-CC-DD-EE-FF", ab},
      {"aAbB.cCdD.eEfF", ab},      {"AABBCCddeeff", ab},
      {"8:0:20:1:2:3", sparse},    {"8-0-20-1-2-3", sparse},
  };
  for (const auto& c : cases) {
    const std::optional<MacAddress> mac = ParseMac(c.text);
    ASSERT_TRUE(mac) << c.text;
    EXPECT_EQ(*mac, c.mac) << c.text;
  }
}

// The whole text must be one address with a single kind of separator. Surrounding blanks, a sign
// or a "0x" prefix are refused.
TEST(ParseMacTest, RefusesAnythingElse) {
  for (const char* text : {
           "",                      // empty
           "00:11:22:33:44",        // five groups
           "00:11:22:33:44:55:66",  // seven
           "00:11:22:33:44:555",    // a group too long
           "00:11:22:33::55",       // an empty group
           "00-11:22-33-44-55",     // mixed separators
           "00:11:22:33:44:5g",     // not hex
           "0011.2233.445",         // dotted group too short
           "0011.2233.4455.6677",   // four dotted groups
           "00112233445",           // eleven digits
           "0011223344556",         // thirteen
           " 00:11:22:33:44:55",    // junk around a valid address
           "00:11:22:33:44:55 ",    //
           "00:11:22:33:44:55x",    //
           "0x001122334455",        //
           "00 11 22 33 44 55",     // blanks are no separator
           "+0:11:22:33:44:55",     //
       }) {
    EXPECT_FALSE(ParseMac(text)) << "'" << text << "'";
  }
}

// Each byte is written as two lowercase hex digits, keeping a leading zero, joined by colons.
TEST(ParseMacTest, FormatsWithColonsAndLeadingZeros) {
  EXPECT_EQ(FormatMac({0x08, 0x00, 0x20, 0xAB, 0x02, 0xFF}),
            "08:00:20:ab:02:ff");
}

// Escaped writes every C0 control, DEL, C1 control and byte of invalid or overlong UTF-8 as \xNN,
// byte by byte, and lets valid letters through. For example, "\xc2\x9b" decodes to the C1 control
// U+009B, so both bytes are escaped, while "\xc2\xa0" is U+00A0 and passes. Quoted is Escaped
// wrapped in single quotes.
TEST(EscapedTest, ControlBytesAndBrokenUtf8AreShownNotObeyed) {
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"pc1", "pc1"},
      {"a\tb\n", "a\\x09b\\x0a"},
      {"\x1b[2J\x7f", "\\x1b[2J\\x7f"},
      {"\xc2\x9b"
       "31m",
       "\\xc2\\x9b31m"},                         // CSI, a C1 control
      {"\xc2\xa0\xc2\xbf", "\xc2\xa0\xc2\xbf"},  // past C1: letters
      {"\xe5\xae\x9e\xe9\xaa\x8c\xe5\xae\xa4",
       "\xe5\xae\x9e\xe9\xaa\x8c\xe5\xae\xa4"},  // 实验室
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
      {"\xff\xfe", "\\xff\\xfe"},
      {"\xe5\xae", "\\xe5\\xae"},                    // cut short
      {"\xe0\x80\xaf", "\\xe0\\x80\\xaf"},           // overlong "/"
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // a surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // past U+10FFFF
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Escaped(c.text), c.shown) << c.shown;
    EXPECT_EQ(Quoted(c.text), "'" + std::string(c.shown) + "'") << c.shown;
  }
}

// Only plain decimal digits count as a number. A sign, a blank, a hex prefix or empty text is "not
// a number", with the text quoted. Digits out of range are reported unquoted, even twenty of them,
// which do not fit 64 bits, so a huge value is never wrapped into range. The range in the message
// comes from the bounds given, as ParseInteger's 1 to 100 shows.
TEST(ParseIntegerTest, RefusesWhatItCannotReadExactly) {
  EXPECT_EQ(*ParsePort("9", "--port"), 9);
  EXPECT_EQ(*ParsePort("65535", "--port"), 65535);
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"0", "--port 0 is out of range (1 to 65535)"},
      {"65536", "--port 65536 is out of range (1 to 65535)"},
      {"99999999999999999999",
       "--port 99999999999999999999 is out of range "
       "(1 to 65535)"},
      {"-1", "--port '-1' is not a number (1 to 65535)"},
      {"+9", "--port '+9' is not a number (1 to 65535)"},
      {"9 ", "--port '9 ' is not a number (1 to 65535)"},
      {"0x9", "--port '0x9' is not a number (1 to 65535)"},
      {"", "--port '' is not a number (1 to 65535)"},
  };
  for (const auto& c : cases) {
    const Result<std::uint16_t> port = ParsePort(c.text, "--port");
    EXPECT_FALSE(port) << c.text;
    EXPECT_EQ(port.error(), c.error);
  }
  EXPECT_EQ(ParseInteger("101", "--count", 1, 100).error(),
            "--count 101 is out of range (1 to 100)");
}

// A password is either four dotted decimal bytes or six hex bytes, written with dashes or with no
// separator at all.
TEST(ParsePasswordTest, TakesFourDottedOrSixHexBytes) {
  EXPECT_EQ(*ParsePassword("192.0.2.7"),
            (std::vector<std::uint8_t>{192, 0, 2, 7}));
  EXPECT_EQ(*ParsePassword("0a-0b-0c-0d-0e-0f"),
            (std::vector<std::uint8_t>{10, 11, 12, 13, 14, 15}));
  EXPECT_EQ(*ParsePassword("a0b0c0d0e0f0"),
            (std::vector<std::uint8_t>{0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0}));
}

// Both labels are checked because the message names whichever option or file supplied the value.
TEST(ParsePasswordTest, NeverShowsTheValueItRefuses) {
  // The refused value is a secret: a message that quotes it (escaped or
  // not) leaks it to logs that mask only the value as given.
  const struct {
    std::string text;
    std::string leak;  // what must not appear, beyond the text itself
  } cases[] = {
      {"9.8.7", ""},
      {"1.2.3.256", ""},
      {"01.2.3.4", ""},
      {"1.2.3.4.5", ""},
      {"0a:0b:0c:0d:0e", ""},
      {"secret", ""},
      {"10.20.30.40\n", "10.20.30.40\\x0a"},
      {"s3cr3t-w0rd\x1b[2J", "s3cr3t-w0rd\\x1b"},
      {"", ""},
  };
  for (const auto& c : cases) {
    for (const char* what : {"--password", "--password-file 'pw.txt'"}) {
      const auto password = ParsePassword(c.text, what);
      ASSERT_FALSE(password) << c.text;
      // Every refusal equals NotAPassword(what) whatever the text was, so nothing of the value can
      // reach the message.
      EXPECT_EQ(password.error(), NotAPassword(what));
      // Empty text is skipped because find("") would match at position 0 of any message.
      if (!c.text.empty()) {
        EXPECT_EQ(password.error().find(c.text), std::string::npos);
      }
      if (!c.leak.empty()) {
        EXPECT_EQ(password.error().find(c.leak), std::string::npos);
      }
    }
  }
}

// A label may hold up to 63 characters, must not be empty or start with a hyphen, and may not
// contain underscores or blanks. Non-ASCII letters are accepted only as valid UTF-8. An
// all-numeric dotted text such as "192.0.2" is refused rather than taken as a name.
TEST(IsHostNameTest, AsciiAndInternationalNames) {
  const struct {
    std::string text;
    bool ok;
  } cases[] = {
      {"pc3", true},
      {"lab-pc3.example", true},
      {std::string(63, 'a') + ".lab", true},
      {std::string(64, 'a') + ".lab", false},
      {"-pc.lab", false},
      {"pc..lab", false},
      {"pc_3", false},
      {"192.0.2", false},  // an address cut short
      {"打印机.lab", true},
      {"服务器", true},
      {"müller-pc.example", true},
      {"打印机.\xff.lab", false},  // not UTF-8
      {"\xe6\x89.lab", false},     // a letter cut short
      {"打印机 2.lab", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsHostName(c.text), c.ok) << c.text;
}

// The text after the colon, when there is one, is read as a port against the same 1 to 65535
// range, and its message reads "--wait port". A missing host before the colon, or a missing port
// after it, is refused.
TEST(ParseHostPortTest, SplitsAnOptionalPortAndChecksTheHost) {
  const auto plain = ParseHostPort("192.0.2.9", "--wait");
  EXPECT_EQ(plain->host, "192.0.2.9");
  EXPECT_FALSE(plain->port);
  const auto named = ParseHostPort("pc3.lab:2222", "--wait");
  EXPECT_EQ(named->host, "pc3.lab");
  EXPECT_EQ(named->port, 2222);
  EXPECT_EQ(ParseHostPort("pc3:0", "--wait").error(),
            "--wait port 0 is out of range (1 to 65535)");
  EXPECT_EQ(ParseHostPort("pc_3", "--wait").error(),
            "--wait 'pc_3' is not an IPv4 address or host name, with an "
            "optional :PORT");
  EXPECT_FALSE(ParseHostPort(":22", "--wait"));
  EXPECT_FALSE(ParseHostPort("192.0.2.1:", "--wait"));
}

}  // namespace
}  // namespace qitong::cli
