// scan's Windows seam under Wine, in the private namespace: SendARP
// blocks, so asking must not, Wait must keep its deadline, and a scanner
// must go at once even with requests still out. Wine's SendARP is a stub
// that answers ERROR_NOT_SUPPORTED at once, so no reply comes here; on
// Windows an address nobody has holds a worker for seconds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "cli/sys/clock.h"
#include "cli/sys/scan.h"

namespace qitong::cli::sys {
namespace {

constexpr std::uint32_t kOwn = 0xC0000201;     // 192.0.2.1, the link's
constexpr std::uint32_t kNobody = 0xC0000263;  // 192.0.2.99

TEST(ScanWin32Test, AskingNeverWaitsAndWaitKeepsItsDeadline) {
  Result<std::unique_ptr<Scanner>> scanner = OpenScanner({0, kOwn, {}});
  ASSERT_TRUE(scanner.ok()) << scanner.error();
  EXPECT_EQ((*scanner)->method(), ScanMethod::kIpHelper);

  const std::int64_t start = NowUs();
  for (std::uint32_t i = 0; i < 256; ++i) (*scanner)->Ask(0xC0000200 + i);
  EXPECT_LT(NowUs() - start, 100'000) << "256 asks took that long";

  // Nothing answers here (Wine's stub; nobody at .99): Wait comes back
  // empty, at its deadline and not long after, or at once where the
  // system has said it cannot ask at all, and then says so.
  const std::int64_t until = NowUs() + 300'000;
  const std::vector<ScanReply> replies = (*scanner)->Wait(until);
  const std::int64_t now = NowUs();
  for (const ScanReply& reply : replies) EXPECT_NE(reply.address, kNobody);
  if (const std::optional<std::string> why = (*scanner)->Refusal()) {
    EXPECT_NE(why->find("SendARP"), std::string::npos) << *why;
    EXPECT_LT(now, until + 200'000);
  } else if (replies.empty()) {
    EXPECT_GE(now, until);
    EXPECT_LT(now - until, 200'000);
  }
  // A deadline already past: no wait at all.
  const std::int64_t before = NowUs();
  static_cast<void>((*scanner)->Wait(before - 1));
  EXPECT_LT(NowUs() - before, 50'000);
}

TEST(ScanWin32Test, AScannerGoesAtOnceWithRequestsStillOut) {
  const std::int64_t start = NowUs();
  {
    Result<std::unique_ptr<Scanner>> scanner = OpenScanner({0, kOwn, {}});
    ASSERT_TRUE(scanner.ok()) << scanner.error();
    for (int i = 0; i < 64; ++i) (*scanner)->Ask(kNobody);
  }
  EXPECT_LT(NowUs() - start, 500'000);
}

TEST(ScanWin32Test, TheInterfaceTowardAnAddressIsNamedAsAdaptersAre) {
  const char* link = std::getenv("QITONG_NETNS_LINK");
  ASSERT_NE(link, nullptr) << "run inside tests/win32/wine-env";
  // On the link's subnet, and off it by the default route: the link.
  EXPECT_EQ(InterfaceToward(kNobody), std::optional<std::string>(link));
  EXPECT_EQ(InterfaceToward(0xCB007101),  // 203.0.113.1
            std::optional<std::string>(link));
}

}  // namespace
}  // namespace qitong::cli::sys
