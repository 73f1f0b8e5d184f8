// One click without any toolkit: text in, packet out, which report.
#include "wake/wake_command.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "net/datagram.h"
#include "tests/netns/private_network.h"
#include "wake/window_layout.h"

namespace qitong {
namespace {

// Every test here clicks the wake button, which sends a real datagram, so the fixture skips the
// test, giving the reason, whenever the process is not inside the harness's private network.
class WakeCommandTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!netns::InPrivateNetwork(why)) GTEST_SKIP() << why;
  }

  std::vector<std::string> reports_;
};

TEST_F(WakeCommandTest, ReportsWhetherTheDatagramWentOut) {
  net::Datagram first;
  net::Datagram second;  // cannot bind the port the first one holds
  ASSERT_TRUE(first.has_socket());
  ASSERT_FALSE(second.has_socket());
  // Each case pairs a datagram with the report it should cause: the bound one gives kReportSent,
  // the one without a socket gives kReportFailed.
  const struct {
    net::Datagram* datagram;
    std::string_view report;
  } cases[] = {{&first, kReportSent}, {&second, kReportFailed}};
  for (const auto& c : cases) {
    std::vector<std::string> captions;
    std::vector<std::string> texts;
    WakeCommand command(
        *c.datagram, [] { return std::string("AA-AA-AA-AA-AA-AA"); },
        [&](std::string_view caption, std::string_view text) {
          captions.emplace_back(caption);
          texts.emplace_back(text);
        });
    command.WakeButtonClicked();
    EXPECT_EQ(captions, std::vector<std::string>{std::string(kReportCaption)});
    EXPECT_EQ(texts, std::vector<std::string>{std::string(c.report)});
  }
}

TEST_F(WakeCommandTest,
       TextIsReadAtEachClickAndAClickDuringTheReportIsDropped) {
  net::Datagram datagram;
  int reads = 0;
  int reports = 0;
  // The report callback needs the command it belongs to, so it captures a pointer that is filled
  // in only after construction.
  WakeCommand* self = nullptr;
  WakeCommand command(
      datagram,
      [&reads] {
        ++reads;
        return std::string("00-11-22-33-44-55");
      },
      [&](std::string_view, std::string_view) {
        ++reports;
        self->WakeButtonClicked();  // the box is open: no second run
      });
  self = &command;
  command.WakeButtonClicked();
  command.WakeButtonClicked();
  // Two reads show the text is fetched anew at each click; two reports, rather than more or an
  // endless recursion, show that the nested clicks were dropped.
  EXPECT_EQ(reads, 2);
  EXPECT_EQ(reports, 2);
}

}  // namespace
}  // namespace qitong
