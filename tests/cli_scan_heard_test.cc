// What scan keeps of the replies it hears, and the conflicts it reports,
// when a host on the LAN answers for many addresses with many MACs.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cli/core/ipv4.h"
#include "cli/core/scan_heard.h"

namespace qitong::cli {
namespace {

constexpr std::uint32_t kBase = 0xC0000200;  // 192.0.2.0

// Puts the low 24 bits of n in the last three bytes, so distinct n below 2^24 give distinct MACs.
// The flood's 1'000'000 + reply stays under that, reaching at most 1'299'999.
MacAddress Mac(std::uint32_t n) {
  return {0x02,
          0,
          0,
          static_cast<std::uint8_t>(n >> 16),
          static_cast<std::uint8_t>(n >> 8),
          static_cast<std::uint8_t>(n)};
}

// Hosts as "ADDRESS MAC [conflict] [+N]" lines.
std::string Show(const std::vector<ScanHost>& hosts) {
  std::string text;
  for (const ScanHost& host : hosts) {
    text += FormatIpv4(host.address) + " " + FormatMac(host.mac);
    if (host.conflict) text += " conflict";
    // more counts the MACs heard for this address beyond those given their own line.
    if (host.more > 0) text += " +" + std::to_string(host.more);
    text += "\n";
  }
  return text;
}

// Lines come out ordered by address and then by MAC, whatever order the replies came in. A
// repeated pair adds nothing.
TEST(HeardPairsTest, EachPairOnceAFewMacsAnAddressTheRestCounted) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> replies;  // host, mac
    const char* want;
  };
  const Case cases[] = {
      {"the same reply many times: one host",
       {{7, 1}, {7, 1}, {7, 1}},
       "192.0.2.7 02:00:00:00:00:01\n"},
      {"two MACs for one address, in the order of MACs",
       {{9, 5}, {7, 2}, {9, 3}, {9, 5}},
       "192.0.2.7 02:00:00:00:00:02\n"
       "192.0.2.9 02:00:00:00:00:03 conflict\n"
       "192.0.2.9 02:00:00:00:00:05 conflict\n"},
      {"ten MACs, two of them twice: eight listed, two counted once",
       {{7, 1},
        {7, 2},
        {7, 3},
        {7, 4},
        {7, 5},
        {7, 6},
        {7, 7},
        {7, 8},
        {7, 9},
        {7, 10},
        {7, 9},
        {7, 10},
        {7, 1}},
       "192.0.2.7 02:00:00:00:00:01 conflict +2\n"
       "192.0.2.7 02:00:00:00:00:02 conflict\n"
       "192.0.2.7 02:00:00:00:00:03 conflict\n"
       "192.0.2.7 02:00:00:00:00:04 conflict\n"
       "192.0.2.7 02:00:00:00:00:05 conflict\n"
       "192.0.2.7 02:00:00:00:00:06 conflict\n"
       "192.0.2.7 02:00:00:00:00:07 conflict\n"
       "192.0.2.7 02:00:00:00:00:08 conflict\n"},
  };
  // A fresh HeardPairs per case, so no case sees another's pairs.
  for (const Case& test : cases) {
    HeardPairs heard;
    for (const auto& [host, mac] : test.replies)
      heard.Add(kBase + host, Mac(mac));
    EXPECT_EQ(Show(heard.Hosts()), test.want) << test.what;
  }
}

TEST(HeardPairsTest, AFloodOfForgedRepliesStaysBounded) {
  // Every address of a /20 claimed by ever new MACs, over and over, after
  // the real hosts answered: the real ones stay, the rest is bounded.
  HeardPairs heard;
  constexpr std::uint32_t kAddresses = 4096;
  // 50 real hosts 80 apart, from 0 up to 3920, all inside the 4096 addresses the flood then
  // covers.
  for (std::uint32_t host = 0; host < 50; ++host)
    heard.Add(host * 80, Mac(host));
  // 300'000 replies, each with a MAC never heard before, cycle over the 4096 addresses about 73
  // times each, so every address ends up with more than one MAC.
  for (std::uint32_t reply = 0; reply < 300'000; ++reply) {
    heard.Add(reply % kAddresses, Mac(1'000'000 + reply));
  }
  const std::vector<ScanHost> hosts = heard.Hosts();
  // At most one line per address plus kMostSecondMacs extra lines in all, however many MACs were
  // heard.
  EXPECT_LE(hosts.size(), kAddresses + kMostSecondMacs);
  std::uint64_t listed_or_counted = 0;
  std::size_t real = 0;
  for (const ScanHost& host : hosts) {
    // A pair without its own line must be counted in some line's more, so lines plus counts equal
    // the distinct pairs heard: 50 + 300'000.
    listed_or_counted += 1 + host.more;
    if (host.address % 80 == 0 && host.address / 80 < 50 &&
        host.mac == Mac(host.address / 80)) {
      ++real;
    }
  }
  EXPECT_EQ(real, 50U);
  EXPECT_EQ(listed_or_counted, 50U + 300'000U);

  const std::vector<std::string> messages = ConflictMessages(hosts);
  // All 4096 addresses conflict, so kMostConflictMessages messages name addresses and one last
  // line counts the rest.
  ASSERT_EQ(messages.size(), kMostConflictMessages + 1);
  EXPECT_EQ(messages.back(),
            "address conflict: " +
                std::to_string(kAddresses - kMostConflictMessages) +
                " more addresses are answered for by more than one MAC "
                "address (see the comments in the output)");
}

TEST(HeardPairsTest, ConflictMessagesOneAnAddressWithWhatIsNotListed) {
  HeardPairs heard;
  heard.Add(kBase + 5, Mac(1));
  // Eleven MACs for one address give eight named and "and 3 more". Address 5, with one MAC, gets
  // no message. Address 9's MACs come out in MAC order, though 4 was heard first.
  for (std::uint32_t mac = 1; mac <= 11; ++mac) heard.Add(kBase + 7, Mac(mac));
  heard.Add(kBase + 9, Mac(4));
  heard.Add(kBase + 9, Mac(3));
  EXPECT_EQ(ConflictMessages(heard.Hosts()),
            (std::vector<std::string>{
                "address conflict: 192.0.2.7 is answered for by "
                "02:00:00:00:00:01, 02:00:00:00:00:02, 02:00:00:00:00:03, "
                "02:00:00:00:00:04, 02:00:00:00:00:05, 02:00:00:00:00:06, "
                "02:00:00:00:00:07, 02:00:00:00:00:08, and 3 more",
                "address conflict: 192.0.2.9 is answered for by "
                "02:00:00:00:00:03, 02:00:00:00:00:04"}));
}

}  // namespace
}  // namespace qitong::cli
