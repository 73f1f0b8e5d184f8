// status's probing without a network: the echo requests it builds and the
// replies it takes as its own, and the schedule run on a made-up clock
// with made-up answers: when each request goes, and what each target is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/core/echo.h"
#include "cli/core/probe_schedule.h"
#include "cli/core/siphash.h"

namespace qitong::cli {
namespace {

constexpr EchoKey kKey = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
constexpr EchoKey kOtherKey = {1, 1, 2,  3,  4,  5,  6,  7,
                               8, 9, 10, 11, 12, 13, 14, 15};
constexpr std::uint32_t kTarget = 0xC000020A;       // 192.0.2.10
constexpr std::uint32_t kOtherTarget = 0xC000020B;  // 192.0.2.11
constexpr std::uint16_t kId = 0x1234;
constexpr std::uint16_t kOtherId = 0x4321;

std::string Hex(const std::string& bytes) {
  std::string out;
  char two[4];
  for (const char c : bytes) {
    std::snprintf(two, sizeof(two), "%02x", static_cast<unsigned char>(c));
    out += two;
  }
  return out;
}

TEST(SipHashTest, TheReferenceVectors) {
  // SipHash-2-4's reference outputs, key 00 01 .. 0f, message 00 01 .. of
  // each length from 0 to 63.
  constexpr std::uint64_t kExpected[64] = {
      0x726fdb47dd0e0e31, 0x74f839c593dc67fd, 0x0d6c8009d9a94f5a,
      0x85676696d7fb7e2d, 0xcf2794e0277187b7, 0x18765564cd99a68d,
      0xcbc9466e58fee3ce, 0xab0200f58b01d137, 0x93f5f5799a932462,
      0x9e0082df0ba9e4b0, 0x7a5dbbc594ddb9f3, 0xf4b32f46226bada7,
      0x751e8fbc860ee5fb, 0x14ea5627c0843d90, 0xf723ca908e7af2ee,
      0xa129ca6149be45e5, 0x3f2acc7f57c29bdb, 0x699ae9f52cbe4794,
      0x4bc1b3f0968dd39c, 0xbb6dc91da77961bd, 0xbed65cf21aa2ee98,
      0xd0f2cbb02e3b67c7, 0x93536795e3a33e88, 0xa80c038ccd5ccec8,
      0xb8ad50c6f649af94, 0xbce192de8a85b8ea, 0x17d835b85bbb15f3,
      0x2f2e6163076bcfad, 0xde4daaaca71dc9a5, 0xa6a2506687956571,
      0xad87a3535c49ef28, 0x32d892fad841c342, 0x7127512f72f27cce,
      0xa7f32346f95978e3, 0x12e0b01abb051238, 0x15e034d40fa197ae,
      0x314dffbe0815a3b4, 0x027990f029623981, 0xcadcd4e59ef40c4d,
      0x9abfd8766a33735c, 0x0e3ea96b5304a7d0, 0xad0c42d6fc585992,
      0x187306c89bc215a9, 0xd4a60abcf3792b95, 0xf935451de4f21df2,
      0xa9538f0419755787, 0xdb9acddff56ca510, 0xd06c98cd5c0975eb,
      0xe612a3cb9ecba951, 0xc766e62cfcadaf96, 0xee64435a9752fe72,
      0xa192d576b245165a, 0x0a8787bf8ecb74b2, 0x81b3e73d20b49b6f,
      0x7fa8220ba3b2ecea, 0x245731c13ca42499, 0xb78dbfaf3a8d83bd,
      0xea1ad565322a1a0b, 0x60e61c23a3795013, 0x6606d7e446282b93,
      0x6ca4ecb15c5f91e1, 0x9f626da15c9625f3, 0xe51b38608ef25f57,
      0x958a324ceb064572};
  std::string message;
  for (std::size_t length = 0; length < 64; ++length) {
    EXPECT_EQ(SipHash24(kKey, message), kExpected[length]) << length;
    message += static_cast<char>(length);
  }
}

TEST(EchoTest, TheRequestCarriesItsTargetAndTryUnderAValidChecksum) {
  const std::string request = EchoRequest(0x1234, 7, kKey, kTarget, {5, 1});
  char token[17];
  std::snprintf(token, sizeof(token), "%016llx",
                static_cast<unsigned long long>(
                    SipHash24(kKey, std::string("\xc0\x00\x02\x0a"
                                                "\x00\x00\x00\x05"
                                                "\x00\x00\x00\x01",
                                                12))));
  EXPECT_EQ(Hex(request), "0800" + Hex(request.substr(2, 2)) +
                              "12340007"
                              "51545753"
                              "00000005"
                              "00000001" +
                              token);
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
  EXPECT_EQ(InternetChecksum(std::string("\xff", 1)), 0x00FF);
}

// What the peer's kernel sends back: the request as a reply (type 0).
std::string Reply(std::uint16_t identifier, const EchoKey& key,
                  std::uint32_t address, ProbeRequest request) {
  std::string reply = EchoRequest(identifier, 1, key, address, request);
  reply[0] = '\0';
  return reply;
}
// An IPv4 header of 20 bytes, or `words` 32-bit words, carrying `protocol`.
std::string IpHeader(int words = 5, char protocol = 1) {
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
  renumbered[15] = 6;
  std::string retried = reply;
  retried[19] = 2;
  std::string other_type = reply;
  other_type[0] = 8;  // our own request, looped back to a raw socket
  std::string other_code = reply;
  other_code[1] = 1;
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
  for (const auto& c : cases) {
    EXPECT_EQ(
        ReadEchoReply(c.bytes, c.with_ip_header, c.identifier, kKey, c.from),
        c.answers)
        << c.what;
  }
}

// An answer the made-up network gives: to `attempt` of `index`, `delay_us`
// after that request went, from the target's address unless `stranger`.
struct MadeUpAnswer {
  std::size_t index;
  std::uint32_t attempt;
  std::int64_t delay_us;
  bool stranger = false;
};

struct Schedule {
  std::string sent;  // "index.attempt@ms ..."
  std::vector<Verdict> verdicts;
  std::int64_t end_us = 0;
};

Schedule Simulate(std::size_t count, const ProbeSettings& settings,
                  const std::vector<MadeUpAnswer>& replies) {
  std::vector<std::uint32_t> addresses;
  for (std::size_t i = 0; i < count; ++i) {
    addresses.push_back(0xC0000210 + static_cast<std::uint32_t>(i));
  }
  ProbeSchedule schedule(addresses, settings, 0);
  struct Due {
    std::int64_t at_us;
    ProbeRequest request;
    std::uint32_t from;
  };
  std::vector<Due> due;
  Schedule run;
  std::int64_t now = 0;
  for (int steps = 0; steps < 100000; ++steps) {
    schedule.Advance(now);
    while (const std::optional<ProbeRequest> request = schedule.Next(now)) {
      run.sent += std::to_string(request->index) + "." +
                  std::to_string(request->attempt) + "@" +
                  std::to_string(now / 1000) + " ";
      for (const MadeUpAnswer& reply : replies) {
        if (reply.index == request->index &&
            reply.attempt == request->attempt) {
          due.push_back(
              {now + reply.delay_us, *request,
               addresses[reply.index] + (reply.stranger ? 100u : 0u)});
        }
      }
    }
    if (schedule.finished()) break;
    std::int64_t next = schedule.WakeUs();
    for (const Due& d : due) next = std::min(next, d.at_us);
    EXPECT_GE(next, now) << "the schedule asks to wake in the past";
    now = std::max(next, now);
    for (auto it = due.begin(); it != due.end();) {
      if (it->at_us <= now) {
        schedule.Answer(it->request, it->from, now);
        it = due.erase(it);
      } else {
        ++it;
      }
    }
  }
  run.end_us = now;
  for (std::size_t i = 0; i < count; ++i) {
    run.verdicts.push_back(schedule.verdict(i));
  }
  return run;
}

ProbeSettings Settings(int parallel, std::int64_t pace_ms, int tries,
                       std::int64_t deadline_ms) {
  ProbeSettings settings;
  settings.parallel = parallel;
  settings.pace_us = pace_ms * 1000;
  settings.tries = tries;
  settings.try_us = 1'000'000;
  settings.deadline_us = deadline_ms * 1000;
  return settings;
}

ProbeSettings AskedOnceFirst(ProbeSettings settings) {
  settings.retries_first = false;
  return settings;
}

std::string Shown(const std::vector<Verdict>& verdicts) {
  std::string text;
  for (const Verdict& v : verdicts) {
    text += v.state == TargetState::kUp
                ? "up(" + std::to_string(v.rtt_us) + "us," +
                      std::to_string(v.tries) + ") "
            : v.state == TargetState::kDown
                ? "down(" + std::to_string(v.tries) + ") "
                : "open ";
  }
  return text;
}

TEST(ProbeScheduleTest, EachSituationToItsRequestsAndVerdicts) {
  const ProbeSettings two_tries = Settings(64, 10, 2, 60000);
  const struct {
    const char* what;
    std::size_t count;
    ProbeSettings settings;
    std::vector<MadeUpAnswer> replies;
    std::string sent;
    std::string verdicts;
    std::int64_t end_ms;
  } cases[] = {
      {"an answer to the first request",
       1,
       two_tries,
       {{0, 0, 400}},
       "0.0@0 ",
       "up(400us,1) ",
       0},
      {"no answer: two tries a second apart, then down",
       1,
       two_tries,
       {},
       "0.0@0 0.1@1000 ",
       "down(2) ",
       2000},
      {"an answer to the second try",
       1,
       two_tries,
       {{0, 1, 2000}},
       "0.0@0 0.1@1000 ",
       "up(2000us,2) ",
       1002},
      {"a late answer to the first: up, timed from the first",
       1,
       two_tries,
       {{0, 0, 1'500'000}},
       "0.0@0 0.1@1000 ",
       "up(1500000us,2) ",
       1500},
      {"an answer after the last try is over does not undo down",
       1,
       two_tries,
       {{0, 1, 1'500'000}},
       "0.0@0 0.1@1000 ",
       "down(2) ",
       2000},
      {"an answer from another address is none",
       1,
       two_tries,
       {{0, 0, 100, true}},
       "0.0@0 0.1@1000 ",
       "down(2) ",
       2000},
      {"requests are paced, whatever the answers",
       3,
       two_tries,
       {{0, 0, 100}, {1, 0, 100}, {2, 0, 100}},
       "0.0@0 1.0@10 2.0@20 ",
       "up(100us,1) up(100us,1) up(100us,1) ",
       20},
      {"at most --parallel wait: a retry goes before the next target",
       2,
       Settings(1, 10, 2, 60000),
       {},
       "0.0@0 0.1@1000 1.0@2000 1.1@3000 ",
       "down(2) down(2) ",
       4000},
      {"a retry goes before a target not yet asked",
       3,
       Settings(64, 600, 2, 60000),
       {},
       "0.0@0 1.0@600 0.1@1200 1.1@1800 2.0@2400 2.1@3400 ",
       "down(2) down(2) down(2) ",
       4400},
      {"or after it, where everyone is to be asked once soonest",
       3,
       AskedOnceFirst(Settings(64, 600, 2, 60000)),
       {},
       "0.0@0 1.0@600 2.0@1200 0.1@1800 1.1@2400 2.1@3000 ",
       "down(2) down(2) down(2) ",
       4000},
      {"an answer frees its place at once",
       2,
       Settings(1, 10, 2, 60000),
       {{0, 0, 5000}, {1, 0, 5000}},
       "0.0@0 1.0@10 ",
       "up(5000us,1) up(5000us,1) ",
       15},
      {"the deadline judges what is open",
       2,
       Settings(1, 10, 2, 1500),
       {},
       "0.0@0 0.1@1000 ",
       "down(2) down(0) ",
       1500},
      {"--wait: a try a second until the deadline",
       1,
       Settings(64, 10, 0, 3500),
       {},
       "0.0@0 0.1@1000 0.2@2000 0.3@3000 ",
       "down(4) ",
       3500},
      {"--wait: up at the try that is answered",
       1,
       Settings(64, 10, 0, 60000),
       {{0, 2, 300}},
       "0.0@0 0.1@1000 0.2@2000 ",
       "up(300us,3) ",
       2000},
      {"--wait: every target has its turn",
       2,
       Settings(1, 10, 0, 3500),
       {},
       "0.0@0 1.0@1000 0.1@2000 1.1@3000 ",
       "down(2) down(2) ",
       3500},
  };
  for (const auto& c : cases) {
    const Schedule run = Simulate(c.count, c.settings, c.replies);
    EXPECT_EQ(run.sent, c.sent) << c.what;
    EXPECT_EQ(Shown(run.verdicts), c.verdicts) << c.what;
    EXPECT_EQ(run.end_us / 1000, c.end_ms) << c.what;
  }
}

TEST(ProbeScheduleTest, AnswersToRequestsNotMadeChangeNothing) {
  ProbeSchedule schedule({0xC000020A, 0xC000020B}, Settings(64, 0, 2, 60000),
                         0);
  ASSERT_EQ(schedule.Next(0), (ProbeRequest{0, 0}));
  EXPECT_FALSE(schedule.Answer({0, 1}, 0xC000020A, 10));  // not sent yet
  EXPECT_FALSE(schedule.Answer({1, 0}, 0xC000020B, 10));  // nor this
  EXPECT_FALSE(schedule.Answer({7, 0}, 0xC000020A, 10));  // no such target
  EXPECT_TRUE(schedule.Answer({0, 0}, 0xC000020A, 10));
  EXPECT_FALSE(schedule.Answer({0, 0}, 0xC000020A, 20));  // once is enough
  EXPECT_EQ(schedule.up(), 1u);
  EXPECT_FALSE(schedule.finished());
}

// The system's own word that a target is down (scan's kernel resolution
// gave up): judged at once, its place in the pool freed for the next.
TEST(ProbeScheduleTest, GivingUpJudgesDownAndFreesItsPlace) {
  ProbeSchedule schedule({0xC000020A, 0xC000020B}, Settings(1, 0, 3, 60000), 0);
  ASSERT_EQ(schedule.Next(0), (ProbeRequest{0, 0}));
  EXPECT_EQ(schedule.Next(0), std::nullopt);  // the one place is taken
  schedule.GiveUp(0);
  EXPECT_EQ(schedule.verdict(0).state, TargetState::kDown);
  EXPECT_EQ(schedule.Next(5), (ProbeRequest{1, 0}));
  EXPECT_FALSE(schedule.Answer({0, 0}, 0xC000020A, 10));  // too late
  schedule.GiveUp(0);  // judged already: nothing
  schedule.GiveUp(9);  // no such target
  EXPECT_TRUE(schedule.Answer({1, 0}, 0xC000020B, 10));
  EXPECT_TRUE(schedule.finished());
  EXPECT_EQ(schedule.up(), 1u);
}

}  // namespace
}  // namespace qitong::cli
