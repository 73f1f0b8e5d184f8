// The translation machinery's pure parts: Format's placeholders, and Tr
// and TrN before and around a catalogue.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "cli/util/translate.h"

namespace qitong::cli {
namespace {

TEST(FormatTest, PlaceholdersTakeTheirValuesInAnyOrder) {
  struct Case {
    const char* pattern;
    const char* expected;
  };
  const Case cases[] = {
      {"{0} is not a MAC address ({1})", "pc9 is not a MAC address (forms)"},
      {"网卡地址（{1}）：{0} 不是", "网卡地址（forms）：pc9 不是"},
      {"{1}{1}{0}", "formsformspc9"},
      {"no values", "no values"},
      {"", ""},
      {"{{0}} is {0}", "{0} is pc9"},
      {"}} and {{", "} and {"},
      // What has no value stays as written: a faulty translation shows.
      {"{2} and {9}", "{2} and {9}"},
      {"{} {x} {0", "{} {x} {0"},
      {"{00}", "pc9"},
      {"{99999}", "{99999}"},
      {"trailing {", "trailing {"},
      {"trailing }", "trailing }"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Format(c.pattern, "pc9", "forms"), c.expected) << c.pattern;
  }
}

TEST(FormatTest, NumbersAndStringsMix) {
  const std::string host = "192.0.2.2:22";
  EXPECT_EQ(Format("{0} is up after {1} of {2}", host, 3, std::size_t{7}),
            "192.0.2.2:22 is up after 3 of 7");
  EXPECT_EQ(Format("{0}", -12), "-12");
  // Written by hand, without a string: the ends of the widest types.
  EXPECT_EQ(Format("{0} {1} {2}", 0, std::numeric_limits<std::int64_t>::min(),
                   std::numeric_limits<std::uint64_t>::max()),
            "0 -9223372036854775808 18446744073709551615");
  EXPECT_EQ(Format("no values {0}"), "no values {0}");
}

TEST(TranslateTest, EnglishUntilACatalogueIsInstalled) {
  EXPECT_STREQ(Tr("sent"), "sent");
  EXPECT_STREQ(TrN("{0} host", "{0} hosts", 1), "{0} host");
  EXPECT_STREQ(TrN("{0} host", "{0} hosts", 0), "{0} hosts");
  EXPECT_STREQ(TrN("{0} host", "{0} hosts", 2), "{0} hosts");
}

// A count wider than the catalogue's unsigned long (32 bits on 64-bit
// Windows) reaches it folded, not cut: 2^32 + 1 must not pick "one".
unsigned long last_plural_n = 0;
TEST(TranslateTest, WideCountsReachTheCatalogueFolded) {
  SetTranslator({[](const char* msgid) { return msgid; },
                 [](const char* one, const char* many, unsigned long n) {
                   last_plural_n = n;
                   return n == 1 ? one : many;
                 }});
  struct Case {
    std::uint64_t n;
    std::uint64_t seen;
  };
  const bool narrow = sizeof(unsigned long) < sizeof(std::uint64_t);
  for (const Case& c : {
           Case{1, 1},
           Case{std::uint64_t{0xFFFF'FFFF}, 0xFFFF'FFFF},
           Case{std::uint64_t{0x1'0000'0001},
                narrow ? 0x1'0000'0001 % 1'000'000 + 1'000'000 : 0x1'0000'0001},
       }) {
    EXPECT_STREQ(TrN("{0} host", "{0} hosts", c.n),
                 c.seen == 1 ? "{0} host" : "{0} hosts")
        << c.n;
    EXPECT_EQ(last_plural_n, c.seen) << c.n;
  }
  SetTranslator({[](const char* msgid) { return msgid; },
                 [](const char* one, const char* many, unsigned long n) {
                   return n == 1 ? one : many;
                 }});
}
}  // namespace
}  // namespace qitong::cli
