// The addresses the program reads or works out without a network: where
// it listens (--listen), and where each host is probed.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "cli/core/ipv4.h"
#include "wold/server/server.h"
#include "wold/sys/system_backend.h"

namespace qitong::wold {
namespace {

struct ListenCase {
  const char* text;
  const char* endpoint;  // as Asio writes it; null: refused
};

TEST(ListenAddressTest, ReadsAddressAndPortOrRefusesInOneLine) {
  const ListenCase cases[] = {
      {"127.0.0.1:19731", "127.0.0.1:19731"},
      {"0.0.0.0:0", "0.0.0.0:0"},
      {"192.0.2.7:65535", "192.0.2.7:65535"},
      {"[::1]:8080", "[::1]:8080"},
      {"[::]:80", "[::]:80"},
      // Refused: no port, a port out of range or not a number, a bare
      // IPv6 address, a name, nothing.
      {"127.0.0.1", nullptr},
      {"127.0.0.1:", nullptr},
      {"127.0.0.1:65536", nullptr},
      {"127.0.0.1:-1", nullptr},
      {"127.0.0.1:80x", nullptr},
      {"127.0.0.1: 80", nullptr},
      {"::1:80", nullptr},
      {"[::1]", nullptr},
      {"[::1]80", nullptr},
      {"[127.0.0.1]:80", nullptr},
      {"localhost:80", nullptr},
      {":80", nullptr},
      {"", nullptr},
      {"[]:80", nullptr},
  };
  for (const ListenCase& c : cases) {
    SCOPED_TRACE(c.text);
    const auto endpoint = ParseListenAddress(c.text);
    if (c.endpoint == nullptr) {
      ASSERT_FALSE(endpoint.ok());
      EXPECT_NE(endpoint.error().find(c.text), std::string::npos);
      EXPECT_EQ(endpoint.error().find('\n'), std::string::npos);
      continue;
    }
    ASSERT_TRUE(endpoint.ok()) << endpoint.error();
    const std::string address = endpoint->address().to_string();
    const std::string written =
        (endpoint->address().is_v6() ? "[" + address + "]" : address) + ":" +
        std::to_string(endpoint->port());
    EXPECT_EQ(written, c.endpoint);
  }
}

struct ProbeCase {
  const char* name;
  const char* destination;
  const char* probed;  // null: none
};

TEST(ProbeAddressTest, OneMachinesDestinationElseItsName) {
  // Names written as addresses resolve without a resolver, and a name
  // that cannot be one is never asked about.
  const ProbeCase cases[] = {
      {"pc", "192.0.2.7", "192.0.2.7"},
      {"192.0.2.8", "255.255.255.255", "192.0.2.8"},
      {"192.0.2.8", "192.0.2.255", "192.0.2.8"},
      {"192.0.2.8", "192.0.2.0", "192.0.2.8"},
      {"pc!", "255.255.255.255", nullptr},
      {"pc!", "10.0.0.255", nullptr},
      {"pc!", "198.51.100.20", "198.51.100.20"},
  };
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.destination);
    Host host;
    host.name = c.name;
    host.destination_host = c.destination;
    const std::optional<std::uint32_t> probed = ProbeAddress(host);
    if (c.probed == nullptr) {
      EXPECT_FALSE(probed.has_value());
    } else {
      ASSERT_TRUE(probed.has_value());
      EXPECT_EQ(cli::FormatIpv4(*probed), c.probed);
    }
  }
}

}  // namespace
}  // namespace qitong::wold
