// The ARP requests scan sends and the replies it takes as answers.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "cli/core/arp.h"
#include "cli/core/ipv4.h"
#include "cli/core/parse.h"
#include "tests/cli_test_support.h"

namespace qitong::cli {
namespace {

// A locally administered address, 0x02 in its first byte, used as our side.
constexpr MacAddress kOurMac = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};

TEST(ArpTest, TheRequestAndTheRepliesTakenAsAnswers) {
  const std::string request =
      ArpRequest(kOurMac, Ip("192.0.2.1"), Ip("192.0.2.11"));
  // The literal spans 28 bytes: Ethernet and IPv4 types, lengths 6 and 4, opcode 1, then our MAC
  // and address, an all-zero target MAC and the asked address.
  EXPECT_EQ(request, std::string("\x00\x01\x08\x00\x06\x04\x00\x01"
                                 "\x02\x00\x00\x00\x00\x01\xc0\x00\x02\x01"
                                 "\x00\x00\x00\x00\x00\x00\xc0\x00\x02\x0b",
                                 kArpBytes));
  // What a host sends back: its own MAC and address, ours as the target.
  std::string reply(
      "\x00\x01\x08\x00\x06\x04\x00\x02"
      "\x02\xaa\xbb\xcc\xdd\x0b\xc0\x00\x02\x0b"
      "\x02\x00\x00\x00\x00\x01\xc0\x00\x02\x01",
      kArpBytes);
  const auto with = [&reply](std::size_t at, char byte) {
    std::string changed = reply;
    changed[at] = byte;
    return changed;
  };
  const struct {
    const char* what;
    std::string bytes;
    bool answer;
  } cases[] = {
      {"a reply to us", reply, true},
      {"with the padding of a short frame", reply + std::string(18, '\0'),
       true},
      {"a request", with(7, '\x01'), false},
      {"a reply to another host", with(27, '\x02'), false},
      {"not Ethernet", with(1, '\x06'), false},
      {"not IPv4", with(2, '\x86'), false},
      {"odd address lengths", with(4, '\x08'), false},
      {"cut short", reply.substr(0, kArpBytes - 1), false},
      {"nothing", "", false},
  };
  // The padded case adds 18 zero bytes, filling Ethernet's 46-byte minimum payload, and must still
  // be read; one byte short must not.
  for (const auto& c : cases) {
    const std::optional<ArpAnswer> answer =
        ReadArpReply(c.bytes, Ip("192.0.2.1"));
    ASSERT_EQ(answer.has_value(), c.answer) << c.what;
    if (answer) {
      // The sender fields of an accepted reply give the host's address and MAC.
      EXPECT_EQ(FormatIpv4(answer->address), "192.0.2.11") << c.what;
      EXPECT_EQ(FormatMac(answer->mac), "02:aa:bb:cc:dd:0b") << c.what;
    }
  }
}

}  // namespace
}  // namespace qitong::cli
