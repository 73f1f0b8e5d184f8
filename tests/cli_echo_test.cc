// status's echo requests and the replies it takes as its own, without a
// network.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "cli/core/echo.h"
#include "cli/core/siphash.h"

namespace qitong::cli {
namespace {

// The two keys differ only in their first byte, so any token difference between them comes from
// the key alone.
constexpr EchoKey kKey = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
constexpr EchoKey kOtherKey = {1, 1, 2,  3,  4,  5,  6,  7,
                               8, 9, 10, 11, 12, 13, 14, 15};
constexpr std::uint32_t kTarget = 0xC000020A;       // 192.0.2.10
constexpr std::uint32_t kOtherTarget = 0xC000020B;  // 192.0.2.11
constexpr std::uint16_t kId = 0x1234;
constexpr std::uint16_t kOtherId = 0x4321;

// Lower-case hex, two digits per byte; the buffer of 4 leaves room for snprintf's terminator.
std::string Hex(const std::string& bytes) {
  std::string out;
  char two[4];
  for (const char c : bytes) {
    std::snprintf(two, sizeof(two), "%02x", static_cast<unsigned char>(c));
    out += two;
  }
  return out;
}
TEST(EchoTest, TheRequestCarriesItsTargetAndTryUnderAValidChecksum) {
  const std::string request = EchoRequest(0x1234, 7, kKey, kTarget, {5, 1});
  char token[17];
  // The expected token is SipHash24 under kKey over twelve bytes: the target's four (0xC000020A as
  // c0 00 02 0a), then the request numbers 5 and 1 as big-endian 32-bit words. It is printed as 16
  // hex digits.
  std::snprintf(token, sizeof(token), "%016llx",
                static_cast<unsigned long long>(
                    SipHash24(kKey, std::string("\xc0\x00\x02\x0a"
                                                "\x00\x00\x00\x05"
                                                "\x00\x00\x00\x01",
                                                12))));
  // Type 8 and code 0 come first, then the checksum copied from the packet itself and verified
  // separately below. After it come identifier 0x1234, sequence 7, four fixed bytes, the two
  // request numbers and the token.
  EXPECT_EQ(Hex(request), "0800" + Hex(request.substr(2, 2)) +
                              "12340007"
                              "51545753"
                              "00000005"
                              "00000001" +
                              token);
  // That layout gives 2+2+4+4+4+4+8 = 28 bytes.
  EXPECT_EQ(request.size(), kEchoBytes);
  // Each target and each try a token of its own, and another key's
  // tokens are others.
  EXPECT_NE(EchoToken(kKey, kTarget, {5, 1}), EchoToken(kKey, kTarget, {5, 2}));
  EXPECT_NE(EchoToken(kKey, kTarget, {5, 1}), EchoToken(kKey, kTarget, {6, 1}));
  EXPECT_NE(EchoToken(kKey, kTarget, {5, 1}),
            EchoToken(kKey, kOtherTarget, {5, 1}));
  EXPECT_NE(EchoToken(kKey, kTarget, {5, 1}),
            EchoToken(kOtherKey, kTarget, {5, 1}));
  // Summed with its checksum in place, a packet sums to zero.
  EXPECT_EQ(InternetChecksum(request), 0);
  EXPECT_EQ(
      InternetChecksum(std::string("\x00\x01\xf2\x03\xf4\xf5\xf6\xf7", 8)),
      0x220D);  // RFC 1071's example, complemented
  // With an odd length, the lone byte is taken as the high half of a word: 0xFF00, complemented to
  // 0x00FF.
  EXPECT_EQ(InternetChecksum(std::string("\xff", 1)), 0x00FF);
}

// What the peer's kernel sends back: the request as a reply (type 0).
std::string Reply(std::uint16_t identifier, const EchoKey& key,
                  std::uint32_t address, ProbeRequest request) {
  // Only the type byte is changed, so identifier, request numbers and token stay those of the
  // matching request.
  std::string reply = EchoRequest(identifier, 1, key, address, request);
  reply[0] = '\0';
  return reply;
}
// An IPv4 header of 20 bytes, or `words` 32-bit words, carrying `protocol`.
std::string IpHeader(int words = 5, char protocol = 1) {
  // The low nibble of byte 0 is the header length in words, so IpHeader(7) is 28 bytes with
  // options, and IpHeader(4) claims 16 bytes, below IPv4's minimum of 20. Byte 9 is the protocol:
  // 1 for ICMP, 17 for UDP.
  std::string header(static_cast<std::size_t>(words) * 4, '\0');
  header[0] = static_cast<char>(0x40 | words);
  header[9] = protocol;
  return header;
}

TEST(EchoTest, OnlyThisRunsRepliesAreAnswers) {
  const std::string reply = Reply(kId, kKey, kTarget, {5, 1});
  // Who saw the request to 192.0.2.10 (target 5) forges a reply for
  // 192.0.2.11 (target 6): the token taken, the target's number changed.
  std::string renumbered = reply;
  // Bytes 12 to 15 hold the target number, so byte 15 turns 5 into 6 while the token still covers
  // 5.
  renumbered[15] = 6;
  std::string retried = reply;
  // Bytes 16 to 19 hold the try number, so byte 19 turns 1 into 2.
  retried[19] = 2;
  std::string other_type = reply;
  other_type[0] = 8;  // our own request, looped back to a raw socket
  std::string other_code = reply;
  other_code[1] = 1;
  // from is the address the reply arrived from and defaults to kTarget. answers is the request the
  // reply should be matched to, or nullopt when the reply must be ignored.
  const struct {
    const char* what;
    std::string bytes;
    bool with_ip_header;
    std::optional<std::uint16_t> identifier;
    std::optional<ProbeRequest> answers;
    std::uint32_t from = kTarget;
  } cases[] = {
      {"an ICMP socket's read", reply, false, std::nullopt, ProbeRequest{5, 1}},
      {"a raw socket's read, with our identifier", IpHeader() + reply, true,
       kId, ProbeRequest{5, 1}},
      {"an IPv4 header with options", IpHeader(7) + reply, true, kId,
       ProbeRequest{5, 1}},
      {"another process's identifier", IpHeader() + reply, true, kOtherId,
       std::nullopt},
      {"another run's key", Reply(kId, kOtherKey, kTarget, {5, 1}), false,
       std::nullopt, std::nullopt},
      {"another target's token, from that target's address", reply, false,
       std::nullopt, std::nullopt, kOtherTarget},
      {"another target's token, renumbered", renumbered, false, std::nullopt,
       std::nullopt, kOtherTarget},
      {"the token, renumbered", renumbered, false, std::nullopt, std::nullopt},
      {"another try's token", retried, false, std::nullopt, std::nullopt},
      {"a token of its own for the other target",
       Reply(kId, kKey, kOtherTarget, {6, 1}), false, std::nullopt,
       ProbeRequest{6, 1}, kOtherTarget},
      {"an echo request", other_type, false, std::nullopt, std::nullopt},
      {"code 1", other_code, false, std::nullopt, std::nullopt},
      {"cut short", reply.substr(0, kEchoBytes - 1), false, std::nullopt,
       std::nullopt},
      {"not ICMP", IpHeader(5, 17) + reply, true, kId, std::nullopt},
      {"a header longer than the packet", IpHeader(15).substr(0, 24), true, kId,
       std::nullopt},
      {"a header too short to be one", IpHeader(4) + reply, true, kId,
       std::nullopt},
      {"nothing", "", true, kId, std::nullopt},
  };
  // In these cases a reply is accepted when its token recomputes, under this run's key, from the
  // sender's address and the numbers it carries, and when its type and code are 0. With an IP
  // header, that header must be a well-formed IPv4 header carrying ICMP, and the identifier must
  // match.
  for (const auto& c : cases) {
    EXPECT_EQ(
        ReadEchoReply(c.bytes, c.with_ip_header, c.identifier, kKey, c.from),
        c.answers)
        << c.what;
  }
}

}  // namespace
}  // namespace qitong::cli
