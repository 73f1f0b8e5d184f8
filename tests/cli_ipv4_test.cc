// qitong-wol's IPv4 helpers: a subnet's directed broadcast from its prefix
// length alone, and the CIDR form messages show.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "cli/core/ipv4.h"
#include "tests/cli_test_support.h"

namespace qitong::cli {
namespace {

TEST(Ipv4Test, DirectedBroadcastFromThePrefixLength) {
  const struct {
    const char* address;
    int prefix;
    const char* broadcast;  // nullptr: the subnet has none
  } cases[] = {
      {"192.0.2.1", 24, "192.0.2.255"},
      {"192.0.2.77", 24, "192.0.2.255"},  // whatever host it is
      {"192.0.2.255", 24, "192.0.2.255"},
      {"198.51.100.1", 25, "198.51.100.127"},
      {"198.51.100.129", 25, "198.51.100.255"},
      {"10.1.2.3", 8, "10.255.255.255"},
      {"172.16.5.4", 12, "172.31.255.255"},
      {"172.16.5.4", 16, "172.16.255.255"},
      {"203.0.113.9", 30, "203.0.113.11"},
      {"128.0.0.1", 1, "255.255.255.255"},
      {"127.0.0.1", 1, "127.255.255.255"},
      {"0.0.0.0", 0, "255.255.255.255"},  // every host bit set: no shift by 32
      {"192.0.2.1", 0, "255.255.255.255"},
      {"192.0.2.1", 31, nullptr},  // a point-to-point pair has none
      {"192.0.2.1", 32, nullptr},  // nor a single host
      {"192.0.2.1", 33, nullptr},
      {"192.0.2.1", -1, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.address) + "/" + std::to_string(c.prefix));
    const std::optional<std::uint32_t> broadcast =
        DirectedBroadcast(Ip(c.address), c.prefix);
    if (c.broadcast == nullptr) {
      EXPECT_EQ(broadcast, std::nullopt);
    } else {
      ASSERT_TRUE(broadcast);
      EXPECT_EQ(FormatIpv4(*broadcast), c.broadcast);
    }
  }
}

// Every prefix that has one: the network's bits kept, each host bit set,
// so that the broadcast is the highest address of the subnet.
TEST(Ipv4Test, TheBroadcastKeepsTheNetworkAndSetsEveryHostBit) {
  const std::uint32_t address = Ip("198.51.100.77");
  for (int prefix = 0; prefix <= 30; ++prefix) {
    SCOPED_TRACE(prefix);
    const std::optional<std::uint32_t> broadcast =
        DirectedBroadcast(address, prefix);
    ASSERT_TRUE(broadcast);
    const std::uint64_t host_bits = (std::uint64_t{1} << (32 - prefix)) - 1;
    EXPECT_EQ(*broadcast & host_bits, host_bits);
    EXPECT_EQ(*broadcast & ~host_bits, address & ~host_bits);
  }
  EXPECT_EQ(DirectedBroadcast(address, 0), kLimitedBroadcast);
}

TEST(Ipv4Test, CidrAsMessagesShowIt) {
  const struct {
    const char* address;
    int prefix;
    const char* shown;
  } cases[] = {
      {"192.0.2.0", 24, "192.0.2.0/24"},
      {"192.0.2.77", 24, "192.0.2.77/24"},  // written as given, not masked
      {"0.0.0.0", 0, "0.0.0.0/0"},
      {"255.255.255.255", 32, "255.255.255.255/32"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatCidr(Ip(c.address), c.prefix), c.shown) << c.shown;
  }
}

}  // namespace
}  // namespace qitong::cli
