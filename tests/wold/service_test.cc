// The API with a fake clock and backend: who may do what, every status
// and field, wakes and their waits, sessions, limits, events.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tests/wold/service_fixture.h"
#include "wold/core/wake_service.h"

namespace qitong::wold {
namespace {

// Table-driven check of who may do what: for each method, target and token it asserts the status,
// whether a packet went out, and the headers every answer must carry. The scopes follow from the
// rows: kLab reaches pc1 but not nas, kNas the reverse, kReadOnly may read pc1 but not wake it,
// and kAll reaches every host shown.
TEST_F(ServiceTest, WhoMayDoWhatAndNothingIsSentWhenRefused) {
  const struct {
    const char* method;
    const char* target;
    const char* token;
    const char* body;
    int status;
    // True only for the two rows answered 202, so each refusal in the table must leave
    // backend_.sent as it was.
    bool sends;
  } cases[] = {
      {"GET", "/api/v1/hosts", nullptr, "", 401, false},
      {"GET", "/api/v1/hosts", "wrong", "", 401, false},
      {"GET", "/api/v1/hosts", kLab, "", 200, false},
      {"GET", "/api/v1/hosts/pc1", kLab, "", 200, false},
      {"GET", "/api/v1/hosts/nas", kLab, "", 403, false},
      {"GET", "/api/v1/hosts/nas", kNas, "", 200, false},
      {"GET", "/api/v1/hosts/pc1", kNas, "", 403, false},
      {"GET", "/api/v1/hosts/nobody", kLab, "", 404, false},
      {"GET", "/api/v1/hosts/nobody", nullptr, "", 401, false},
      {"POST", "/api/v1/hosts/nas/wake", kLab, "", 403, false},
      {"POST", "/api/v1/hosts/nas/wake", nullptr, "", 401, false},
      {"POST", "/api/v1/hosts/nas/wake", "wrong", "", 401, false},
      {"POST", "/api/v1/hosts/pc1/wake", kReadOnly, "", 403, false},
      {"GET", "/api/v1/hosts/pc1", kReadOnly, "", 200, false},
      {"POST", "/api/v1/hosts/nobody/wake", kAll, "", 404, false},
      {"POST", "/api/v1/hosts/pc1/wake", kLab, "", 202, true},
      {"POST", "/api/v1/hosts/nas/wake", kNas, "", 202, true},
      {"POST", "/api/v1/groups/home/wake", kLab, "", 403, false},
      {"POST", "/api/v1/groups/lab/wake", kReadOnly, "", 403, false},
      {"POST", "/api/v1/groups/attic/wake", kAll, "", 404, false},
      {"GET", "/api/v1/hosts/pc1/wake", kAll, "", 405, false},
      {"DELETE", "/api/v1/hosts", kAll, "", 405, false},
      {"GET", "/api/v1/nothing", kAll, "", 404, false},
      {"GET", "/api/v2/hosts", kAll, "", 404, false},
      {"GET", "/api/v1/openapi.json", nullptr, "", 200, false},
      {"GET", "/api/v1/hosts/p%63%31", kLab, "", 200, false},  // pc1
      {"GET", "/api/v1/hosts/pc%zz", kLab, "", 400, false},
      {"GET", "/api/v1/hosts?x=1", kLab, "", 200, false},
  };
  for (const auto& c : cases) {
    // Moving the clock ten seconds per row keeps a wake in an earlier row from holding its host's
    // two-second slot and turning a later 202 into 429.
    backend_.now_ms += 10'000;  // past every host's two seconds
    // Comparing the size before and after tells whether this one call sent anything, whatever
    // earlier rows sent.
    const std::size_t sent_before = backend_.sent.size();
    const HttpResponse response = Call(c.method, c.target, c.token, c.body);
    // A null token prints as "(none)" because appending a null char pointer to a std::string is
    // undefined.
    const std::string what = std::string(c.method) + " " + c.target + " " +
                             (c.token != nullptr ? c.token : "(none)");
    EXPECT_EQ(response.status, c.status) << what << ": " << response.body;
    EXPECT_EQ(backend_.sent.size() > sent_before, c.sends) << what;
    // These two headers are required on every API answer, errors and the openapi document
    // included.
    EXPECT_EQ(HeaderOf(response, "Cache-Control"), "no-store") << what;
    EXPECT_EQ(HeaderOf(response, "Content-Type"), "application/json") << what;
    // Any error status must come with a JSON object whose error member is a string.
    if (c.status >= 400) {
      const Json body = Body(response);
      EXPECT_TRUE(body.is_object() && body.contains("error") &&
                  body["error"].is_string())
          << what << ": " << response.body;
    }
    // A 401 must carry a challenge naming the Bearer scheme; a 405 must name the allowed methods.
    if (c.status == 401) {
      EXPECT_TRUE(HeaderOf(response, "WWW-Authenticate").starts_with("Bearer"))
          << what;
    }
    if (c.status == 405) {
      EXPECT_FALSE(HeaderOf(response, "Allow").empty()) << what;
    }
  }
}

// A wake body is either empty or an object whose only member is wait, an integer from 0 to 600.
// Status 0 marks a row whose answer is held back until the wait ends.
TEST_F(ServiceTest, WakeBodyIsEmptyOrAWaitOfWholeSecondsUpTo600) {
  const struct {
    const char* body;
    int status;
  } cases[] = {
      {"", 202},
      {R"({"wait": 0})", 202},  // pc1 is not known to be up: at once
      {R"({"wait":600})", 0},   // answered later
      {R"({"wait": 601})", 400},
      {R"({"wait": -1})", 400},
      {R"({"wait": 1.5})", 400},
      {R"({"wait": 5.0})", 400},
      {R"({"wait": "5"})", 400},
      {R"({"wait": true})", 400},
      {R"({"wait": null})", 400},
      {R"({"wait": 5, "x": 1})", 400},
      {R"({})", 400},
      {R"([5])", 400},
      {R"(5)", 400},
      {"{\"wait\": 5", 400},
      {R"({"wait": 18446744073709551616})", 400},
      {R"({"wait": 18446744073709551615})", 400},
      {" ", 400},
  };
  for (const auto& c : cases) {
    // Ten seconds per row keeps pc1's two-second slot from refusing the next row.
    backend_.now_ms += 10'000;
    const std::size_t sent_before = backend_.sent.size();
    // Start yields nothing while the service holds the answer back, which is what the wait of 600
    // does because pc1 is not known to be up.
    const std::optional<HttpResponse> response =
        Start("POST", "/api/v1/hosts/pc1/wake", kAll, c.body);
    // A held answer still means the packet left at once: exactly one more entry in sent.
    if (c.status == 0) {
      EXPECT_FALSE(response) << c.body;
      EXPECT_EQ(backend_.sent.size(), sent_before + 1) << c.body;
      continue;
    }
    ASSERT_TRUE(response) << c.body;
    EXPECT_EQ(response->status, c.status) << c.body << ": " << response->body;
    // Every accepted body sends once and every 400 sends nothing, so the body is checked before
    // any send.
    EXPECT_EQ(backend_.sent.size() > sent_before, c.status != 400) << c.body;
  }
}

// The reply names the host, the result and the destination taken from that host's inventory line,
// so nas and tv get different addresses and ports.
TEST_F(ServiceTest, AWakeSendsToTheLinesDestinationAndTheNextWaitsTwoSeconds) {
  HttpResponse first = Call("POST", "/api/v1/hosts/nas/wake", kAll);
  EXPECT_EQ(first.status, 202);
  EXPECT_EQ(Body(first), (Json{{"name", "nas"},
                               {"result", "sent"},
                               {"destination", "192.0.2.255:7"}}));
  EXPECT_EQ(Body(Call("POST", "/api/v1/hosts/tv/wake", kAll))["destination"],
            "255.255.255.255:9");
  // sent records host names in send order.
  EXPECT_EQ(backend_.sent, (std::vector<std::string>{"nas", "tv"}));

  // 500 ms after the first wake nas is still in its slot; 1.5 s remain and Retry-After gives "2",
  // a part second counting as a whole one.
  backend_.Advance(500);
  const HttpResponse again = Call("POST", "/api/v1/hosts/nas/wake", kAll);
  EXPECT_EQ(again.status, 429);
  EXPECT_EQ(HeaderOf(again, "Retry-After"), "2");
  EXPECT_TRUE(Body(again).contains("error"));
  // Another token, the relay: the host's slot, not the caller's.
  backend_.Advance(1000);
  // At 1.5 s a different token and the relay are both refused, since the slot belongs to the host,
  // not to the caller; neither adds to sent.
  EXPECT_EQ(Call("POST", "/api/v1/hosts/nas/wake", kNas).status, 429);
  EXPECT_EQ(service_->Relay(service_->inventory().Find("nas")->mac, "10.0.0.9"),
            RelayOutcome::kTooSoon);
  EXPECT_EQ(backend_.sent.size(), 2u);

  backend_.Advance(500);  // two seconds since the first
  // At exactly 2000 ms since the first wake the slot is free again, so the limit is passed at two
  // seconds, not after.
  EXPECT_EQ(Call("POST", "/api/v1/hosts/nas/wake", kNas).status, 202);
  EXPECT_EQ(service_->Relay(service_->inventory().Find("tv")->mac, "10.0.0.9"),
            RelayOutcome::kSent);
  // A MAC that no inventory line holds is reported as unknown and nothing is sent.
  EXPECT_EQ(service_->Relay({2, 0, 0, 0, 0, 1}, "10.0.0.9"),
            RelayOutcome::kUnknownMac);
  // The relay's wake takes the slot from the API's.
  EXPECT_EQ(Call("POST", "/api/v1/hosts/tv/wake", kAll).status, 429);
  // The relay's tv wake is counted in sent like an API wake, which is why the API wake of tv just
  // before it was refused.
  EXPECT_EQ(backend_.sent,
            (std::vector<std::string>{"nas", "tv", "nas", "tv"}));
  // After each wake its host is probed often for two minutes.
  ASSERT_EQ(backend_.probes.size(), 4u);
  // Each of the four sends, whether through the API or the relay, queues one probe of 120 000 ms;
  // the first belongs to the first nas wake.
  EXPECT_EQ(backend_.probes[0].name, "nas");
  EXPECT_EQ(backend_.probes[0].for_ms, 120'000);
}

// The three ways a wait ends: a host already up answers 200 at once with after_s 0, a host that
// comes up answers 200 with the seconds since the request, and a host that stays down answers 202
// only when the wait runs out.
TEST_F(ServiceTest, AWaitAnswersWhenTheHostDoesOrWhenTheTimeRunsOut) {
  // Up already: at once.
  service_->OnProbe("pc1", true, 0.4);
  const HttpResponse up =
      Call("POST", "/api/v1/hosts/pc1/wake", kAll, R"({"wait": 30})");
  EXPECT_EQ(up.status, 200);
  EXPECT_EQ(Body(up),
            (Json{{"name", "pc1"}, {"result", "up"}, {"after_s", 0}}));

  // Comes up after twelve seconds.
  EXPECT_FALSE(
      Start("POST", "/api/v1/hosts/pc2/wake", kAll, R"({"wait": 30})"));
  // late_ is where Start leaves the held answers; copying the handle keeps this wait's answers
  // after the next Start replaces late_.
  const auto pc2 = late_;
  EXPECT_EQ(backend_.probes.back().name, "pc2");
  // A 30 s wait still probes for 120 000 ms, while the 300 s wait below probes for 300 000 ms.
  EXPECT_EQ(backend_.probes.back().for_ms, 120'000);
  backend_.Advance(6000);
  // Neither a down report for pc2 nor an up report for another host answers the wait.
  service_->OnProbe("pc2", false, std::nullopt);
  service_->OnProbe("nas", true, 1.0);  // another host's answer
  EXPECT_TRUE(pc2->empty());
  backend_.Advance(6000);
  // Up 12 000 ms after the request gives after_s 12.
  service_->OnProbe("pc2", true, 2.5);
  ASSERT_EQ(pc2->size(), 1u);
  EXPECT_EQ((*pc2)[0].status, 200);
  EXPECT_EQ(Body((*pc2)[0]),
            (Json{{"name", "pc2"}, {"result", "up"}, {"after_s", 12}}));
  // Once answered, the wait's own timer firing later must not append a second response.
  backend_.Advance(60'000);  // its timer, fired late, answers nothing more
  EXPECT_EQ(pc2->size(), 1u);

  // Never comes up: 202 when the wait is over, not before.
  EXPECT_FALSE(
      Start("POST", "/api/v1/hosts/tv/wake", kAll, R"({"wait": 300})"));
  const auto tv = late_;
  EXPECT_EQ(backend_.probes.back().for_ms, 300'000);
  // At 299 000 ms the 300 s wait is still pending; 1000 ms later it answers 202 with the sent
  // fields plus up false.
  backend_.Advance(299'000);
  EXPECT_TRUE(tv->empty());
  backend_.Advance(1000);
  ASSERT_EQ(tv->size(), 1u);
  EXPECT_EQ((*tv)[0].status, 202);
  EXPECT_EQ(Body((*tv)[0]), (Json{{"name", "tv"},
                                  {"result", "sent"},
                                  {"destination", "255.255.255.255:9"},
                                  {"up", false}}));
}

// A host that comes up while its packet waits its turn to go was woken,
// not up already; the wait counts from the request.
TEST_F(ServiceTest, AHostUpBeforeItsSendCompletesWasWokenNotAlreadyUp) {
  // hold_sends keeps packets queued until Complete, so the test decides when a send finishes.
  backend_.hold_sends = true;
  EXPECT_FALSE(Start("POST", "/api/v1/hosts/pc1/wake", kAll, R"({"wait": 5})"));
  const auto pc1 = late_;
  backend_.Advance(300);
  // pc1 reports up while its packet is still queued; no answer comes yet because the outcome waits
  // for the send.
  service_->OnProbe("pc1", true, 0.2);
  EXPECT_TRUE(pc1->empty());
  // Once the send completes, the earlier up report counts as the wake's result: 300 ms after the
  // request is reported as after_s 1, not the 0 of a host that was already up.
  backend_.Complete();
  ASSERT_EQ(pc1->size(), 1u);
  EXPECT_EQ(Body((*pc1)[0]),
            (Json{{"name", "pc1"}, {"result", "up"}, {"after_s", 1}}));

  EXPECT_FALSE(Start("POST", "/api/v1/hosts/tv/wake", kAll, R"({"wait": 5})"));
  const auto tv = late_;
  // The tv send completes at 4000 ms, but the 5 s wait counts from the request: 999 ms later
  // nothing, 1 ms more and it answers 202.
  backend_.Advance(4000);
  backend_.Complete();
  EXPECT_TRUE(tv->empty());
  backend_.Advance(999);
  EXPECT_TRUE(tv->empty());
  backend_.Advance(1);
  ASSERT_EQ(tv->size(), 1u);
  EXPECT_EQ((*tv)[0].status, 202);
  // A send that took the whole wait answers when it is done.
  EXPECT_FALSE(Start("POST", "/api/v1/hosts/nas/wake", kAll, R"({"wait": 1})"));
  const auto nas = late_;
  // With wait 1 the time is already over at 1500 ms while the packet is still queued; the answer
  // comes only at Complete, with up false.
  backend_.Advance(1500);
  backend_.Complete();
  ASSERT_EQ(nas->size(), 1u);
  EXPECT_EQ(Body((*nas)[0])["up"], false);
}

// A failed send answers 500 with result failed and the backend's error text, and the audit line
// records the token name, client, host and result.
TEST_F(ServiceTest, ASendThatFailsIsSaidAndAudited) {
  backend_.failure = "Network is unreachable";
  const HttpResponse response = Call("POST", "/api/v1/hosts/pc1/wake", kLab);
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(Body(response)["result"], "failed");
  EXPECT_NE(Body(response)["error"].get<std::string>().find("unreachable"),
            std::string::npos);
  EXPECT_NE(backend_.Logged().find("token=lab client=198.51.100.7 host=pc1 "
                                   "result=failed"),
            std::string::npos)
      << backend_.Logged();
}

// A group wake answers 200 with one result per host the caller may wake, in inventory order, each
// with the same fields a single wake gives.
TEST_F(ServiceTest, GroupWakeWakesWhatTheCallerMayAndSaysEachResult) {
  const HttpResponse lab = Call("POST", "/api/v1/groups/lab/wake", kLab);
  EXPECT_EQ(lab.status, 200);
  EXPECT_EQ(Body(lab), (Json{{"results",
                              {{{"name", "pc1"},
                                {"result", "sent"},
                                {"destination", "192.0.2.255:9"}},
                               {{"name", "pc2"},
                                {"result", "sent"},
                                {"destination", "255.255.255.255:9"}}}}}));
  // A token of one host of the group wakes only it.
  const HttpResponse home = Call("POST", "/api/v1/groups/home/wake", kNas);
  // home holds nas and tv, as the kAll call below shows, but a kNas token lists and wakes only
  // nas.
  EXPECT_EQ(home.status, 200);
  ASSERT_EQ(Body(home)["results"].size(), 1u);
  EXPECT_EQ(Body(home)["results"][0]["name"], "nas");
  EXPECT_EQ(backend_.sent, (std::vector<std::string>{"pc1", "pc2", "nas"}));

  // Within two seconds: each host says so, none is sent again.
  backend_.Advance(1000);
  // One second after the kNas call nas is still in its slot, so its entry is too-soon with
  // retry_after_s 1 while tv is sent; the overall status stays 200.
  const HttpResponse again = Call("POST", "/api/v1/groups/home/wake", kAll);
  EXPECT_EQ(again.status, 200);
  const Json results = Body(again)["results"];
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0]["result"], "too-soon");
  EXPECT_EQ(results[0]["retry_after_s"], 1);
  EXPECT_EQ(results[1]["result"], "sent");
  EXPECT_EQ(backend_.sent.size(), 4u);
  // A bad wait on a group refuses the whole request before any host is sent.
  EXPECT_EQ(
      Call("POST", "/api/v1/groups/lab/wake", kAll, "{\"wait\":1.5}").status,
      400);
  EXPECT_EQ(backend_.sent.size(), 4u);

  // With a wait, the answer comes when every host has its outcome.
  backend_.Advance(10'000);
  // pc2 reports up at once, but the group answer waits for pc1, which never comes up, until the 20
  // s run out.
  EXPECT_FALSE(
      Start("POST", "/api/v1/groups/lab/wake", kAll, R"({"wait": 20})"));
  const auto waited = late_;
  // With no time passed pc2 still gets after_s 1, whereas the host that was up before its request
  // got 0.
  service_->OnProbe("pc2", true, 1.0);
  EXPECT_TRUE(waited->empty());
  backend_.Advance(20'000);
  ASSERT_EQ(waited->size(), 1u);
  EXPECT_EQ(Body((*waited)[0]),
            (Json{{"results",
                   {{{"name", "pc1"},
                     {"result", "sent"},
                     {"destination", "192.0.2.255:9"},
                     {"up", false}},
                    {{"name", "pc2"}, {"result", "up"}, {"after_s", 1}}}}}));
}

// Listing: each host shows its inventory fields plus state, rtt_ms (null when down) and since, the
// clock time of the last state change, in UTC with milliseconds.
TEST_F(ServiceTest, HostsAreListedWithTheirStateOnlyWhereTheCallerMaySee) {
  service_->OnProbe("pc2", true, 1.25);
  // pc2 goes up now and pc1 down five seconds later, so their since values differ by five seconds.
  backend_.Advance(5000);
  service_->OnProbe("pc1", false, std::nullopt);
  const HttpResponse response = Call("GET", "/api/v1/hosts", kLab);
  ASSERT_EQ(response.status, 200);
  const Json hosts = Body(response)["hosts"];
  ASSERT_EQ(hosts.size(), 2u);
  EXPECT_EQ(hosts[0], (Json{{"name", "pc1"},
                            {"mac", "00:11:22:33:44:01"},
                            {"group", "lab"},
                            {"destination", "192.0.2.255:9"},
                            {"state", "down"},
                            {"rtt_ms", nullptr},
                            {"since", "2026-12-11T14:56:45.000Z"}}));
  EXPECT_EQ(hosts[1]["state"], "up");
  EXPECT_EQ(hosts[1]["rtt_ms"], 1.25);
  EXPECT_EQ(hosts[1]["since"], "2026-12-11T14:56:40.000Z");
  // kAll sees four hosts; the one never probed is unknown.
  const Json all = Body(Call("GET", "/api/v1/hosts", kAll))["hosts"];
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[3]["state"], "unknown");
  EXPECT_EQ(all[3]["group"], "home");

  // A reload keeps the state of a host that stays.
  cli::Result<Inventory> smaller = ReadInventory(
      {{"lab.txt", "00:11:22:33:44:02 pc2\n00:11:22:33:44:09 pc9\n"}});
  ASSERT_TRUE(smaller);
  // The reload drops nas and pc1 and adds pc9: pc2 keeps its up state, pc9 starts unknown, and nas
  // becomes 404.
  service_->SetInventory(std::move(*smaller));
  const Json after = Body(Call("GET", "/api/v1/hosts", kAll))["hosts"];
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0]["state"], "up");
  EXPECT_EQ(after[1]["state"], "unknown");
  EXPECT_EQ(Call("GET", "/api/v1/hosts/nas", kAll).status, 404);
}

// The list is kept between requests: every change shows in the next one,
// each scope sees its own.
TEST_F(ServiceTest, TheHostsListFollowsEveryChangeAtOnce) {
  // Returns pc2's entry from the list this token sees, or a null Json if it is absent.
  const auto pc2 = [&](const char* token) {
    const Json hosts = Body(Call("GET", "/api/v1/hosts", token))["hosts"];
    for (const Json& host : hosts) {
      if (host["name"] == "pc2") return host;
    }
    return Json();
  };
  // Each step advances the clock, feeds one probe and names what pc2 must show: a new rtt or a
  // null rtt while still up keeps since; only a change of state moves since to the current clock.
  const struct {
    std::int64_t advance_ms;
    bool up;
    std::optional<double> rtt_ms;
    Json state, rtt, since;
  } steps[] = {
      {0, true, 1.25, "up", 1.25, "2026-12-11T14:56:40.000Z"},
      {1000, true, 2.5, "up", 2.5, "2026-12-11T14:56:40.000Z"},  // rtt only
      {1000, true, std::nullopt, "up", nullptr, "2026-12-11T14:56:40.000Z"},
      {1000, false, std::nullopt, "down", nullptr, "2026-12-11T14:56:43.000Z"},
      {1000, true, 0.5, "up", 0.5, "2026-12-11T14:56:44.000Z"},
  };
  for (const auto& step : steps) {
    // Fetching before each change builds any kept list, so the check after the change proves the
    // list was updated rather than served as it was.
    pc2(kLab);  // the list as it was, kept
    backend_.Advance(step.advance_ms);
    service_->OnProbe("pc2", step.up, step.rtt_ms);
    // Both the lab scope and the full scope must show the same change.
    for (const char* token : {kLab, kAll}) {
      const Json host = pc2(token);
      EXPECT_EQ(host["state"], step.state) << host.dump();
      EXPECT_EQ(host["rtt_ms"], step.rtt) << host.dump();
      EXPECT_EQ(host["since"], step.since) << host.dump();
    }
  }
  EXPECT_EQ(Body(Call("GET", "/api/v1/hosts", kLab))["hosts"].size(), 2u);
  EXPECT_EQ(Body(Call("GET", "/api/v1/hosts", kAll))["hosts"].size(), 4u);
  // After the reload kLab still sees two hosts, pc9 second, and pc2 keeps the rtt from the last
  // step.
  cli::Result<Inventory> more = ReadInventory(
      {{"lab.txt", "00:11:22:33:44:02 pc2\n00:11:22:33:44:09 pc9\n"}});
  ASSERT_TRUE(more);
  service_->SetInventory(std::move(*more));
  const Json after = Body(Call("GET", "/api/v1/hosts", kLab))["hosts"];
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[1]["name"], "pc9");
  EXPECT_EQ(pc2(kLab)["rtt_ms"], 0.5);
}

// Audit: the sent and too-soon wakes each get a line with token name, client, host and result; the
// bad credential is logged with its client; no token text or hex of its hash appears.
TEST_F(ServiceTest, EveryWakeIsAuditedWithoutTheToken) {
  EXPECT_EQ(Call("POST", "/api/v1/hosts/pc1/wake", kLab).status, 202);
  EXPECT_EQ(Call("POST", "/api/v1/hosts/pc1/wake", kAll).status, 429);
  EXPECT_EQ(Call("GET", "/api/v1/hosts", "not-a-token").status, 401);
  const std::string log = backend_.Logged();
  EXPECT_NE(log.find("wake: time=2026-12-11T14:56:40.000Z token=lab "
                     "client=198.51.100.7 host=pc1 result=sent"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("token=all client=198.51.100.7 host=pc1 "
                     "result=too-soon"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("from 198.51.100.7"), std::string::npos) << log;
  for (const char* secret : {kLab, kAll, "not-a-token"}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    // Checking the hash's hex too ensures tokens are logged by name only.
    EXPECT_EQ(log.find(HashHex(HashToken(secret))), std::string::npos);
  }
}

// kFailuresPerMinute bad tokens one second apart all get 401; the next gets 429, with Retry-After
// counted to one minute after the first failure.
TEST_F(ServiceTest, FailedCredentialsAreLimitedPerAddress) {
  for (int i = 0; i < kFailuresPerMinute; ++i) {
    backend_.Advance(1000);
    EXPECT_EQ(Call("GET", "/api/v1/hosts", "guess").status, 401) << i;
  }
  backend_.Advance(1000);
  const HttpResponse limited = Call("GET", "/api/v1/hosts", "guess");
  EXPECT_EQ(limited.status, 429);
  // The first failure was 10 s ago: 50 s to go.
  EXPECT_EQ(HeaderOf(limited, "Retry-After"), "50");
  // A right token from there waits too; nothing is woken for it.
  EXPECT_EQ(Call("GET", "/api/v1/hosts", kAll).status, 429);
  // While the address is held, a right token, a wake and a login are refused too, and nothing is
  // sent.
  EXPECT_EQ(Call("POST", "/api/v1/hosts/pc1/wake", kAll).status, 429);
  EXPECT_EQ(
      Call("POST", "/api/v1/session", nullptr, Json{{"token", kAll}}.dump())
          .status,
      429);
  EXPECT_TRUE(backend_.sent.empty());
  // Another address is not held up, and may wake.
  EXPECT_EQ(Call("GET", "/api/v1/hosts", kAll, "", {}, "198.51.100.8").status,
            200);
  // The limit is per address: another client reads and wakes as usual.
  EXPECT_EQ(Call("POST", "/api/v1/hosts/pc1/wake", kAll, "", {}, "198.51.100.8")
                .status,
            202);
  // The refusal is logged with the held address.
  EXPECT_NE(backend_.Logged().find("198.51.100.7 refused for a minute"),
            std::string::npos);
  // A minute after the first failure, one more try; a good one clears.
  backend_.Advance(50'000);
  // 50 s later the first failure has aged out of the minute, so one more try is allowed and the
  // right token gets 200.
  EXPECT_EQ(Call("GET", "/api/v1/hosts", kAll).status, 200);
  // Requests without credentials are not guesses.
  for (int i = 0; i < 3 * kFailuresPerMinute; ++i) {
    // Requests with no credentials are 401 but are not counted, so three times the limit still
    // lets the right token in.
    EXPECT_EQ(
        Call("GET", "/api/v1/hosts", nullptr, "", {}, "203.0.113.1").status,
        401);
  }
  EXPECT_EQ(Call("GET", "/api/v1/hosts", kAll, "", {}, "203.0.113.1").status,
            200);
}

// Login: a wrong token is 401, a malformed body 400, a good one 204 with an empty body and a
// cookie; with that cookie, requests that change state need a matching Origin.
TEST_F(ServiceTest, ASessionCookieNeedsASameOriginForWhatChangesState) {
  EXPECT_EQ(
      Call("POST", "/api/v1/session", nullptr, Json{{"token", "wrong"}}.dump())
          .status,
      401);
  for (const char* body : {"", "{}", R"({"token": 5})", "[]", "{"}) {
    EXPECT_EQ(Call("POST", "/api/v1/session", nullptr, body).status, 400)
        << body;
  }
  const HttpResponse login =
      Call("POST", "/api/v1/session", nullptr, Json{{"token", kLab}}.dump(),
           {{"host", "wold.lan:19731"}, {"origin", "http://wold.lan:19731"}});
  ASSERT_EQ(login.status, 204);
  EXPECT_TRUE(login.body.empty());
  const std::string cookie(HeaderOf(login, "Set-Cookie"));
  // Takes the name=value part before the first attribute.
  const std::string value = cookie.substr(0, cookie.find(';'));
  EXPECT_TRUE(value.starts_with("qitong_session=")) << cookie;
  // The session value after the name is 64 characters long.
  EXPECT_EQ(value.size(), std::string("qitong_session=").size() + 64);
  EXPECT_NE(cookie.find("; HttpOnly"), std::string::npos);
  EXPECT_NE(cookie.find("; SameSite=Strict"), std::string::npos);
  EXPECT_EQ(cookie.find("Secure"), std::string::npos);  // not over TLS
  // The cookie must not hold the token itself.
  EXPECT_EQ(cookie.find(kLab), std::string::npos);

  const Headers with_cookie = {{"host", "wold.lan:19731"},
                               {"cookie", "theme=dark; " + value}};
  EXPECT_EQ(Call("GET", "/api/v1/hosts", nullptr, "", with_cookie).status, 200);
  EXPECT_EQ(Call("GET", "/api/v1/hosts/nas", nullptr, "", with_cookie).status,
            403);  // the session has its token's scope
  // The Origin must match scheme, host and port; host case is ignored, and a missing or null
  // Origin is refused.
  const struct {
    std::optional<std::string> origin;
    int status;
  } origins[] = {
      {std::nullopt, 403},
      {"http://evil.example", 403},
      {"https://wold.lan:19731", 403},  // not over TLS
      {"http://wold.lan", 403},
      {"null", 403},
      {"http://WOLD.lan:19731", 202},
  };
  for (const auto& c : origins) {
    // Ten seconds per row keep pc1's slot from being the reason for a refusal.
    backend_.Advance(10'000);
    Headers headers = with_cookie;
    if (c.origin) headers.emplace_back("origin", *c.origin);
    const std::size_t sent_before = backend_.sent.size();
    EXPECT_EQ(
        Call("POST", "/api/v1/hosts/pc1/wake", nullptr, "", headers).status,
        c.status)
        << c.origin.value_or("(none)");
    // Only the accepted origin sends a packet.
    EXPECT_EQ(backend_.sent.size() > sent_before, c.status == 202);
  }
  // The refusal is logged on one line, whatever the target holds.
  Headers evil = with_cookie;
  evil.emplace_back("origin", "http://evil.example");
  // The target holds a newline and an escape sequence; the log shows them as \x0a and \x1b so the
  // entry stays on one line.
  EXPECT_EQ(Call("POST", "/api/v1/hosts/pc1/wake?\n\x1b[2J", nullptr, "", evil)
                .status,
            403);
  EXPECT_NE(backend_.log.back().find(
                "refused: a cross-site POST /api/v1/hosts/pc1/wake?\\x0a"
                "\\x1b[2J from 198.51.100.7"),
            std::string::npos)
      << backend_.log.back();
  // Logging out is refused cross-site too, then ends the session.
  EXPECT_EQ(Call("DELETE", "/api/v1/session", nullptr, "", with_cookie).status,
            403);
  Headers same = with_cookie;
  same.emplace_back("origin", "http://wold.lan:19731");
  const HttpResponse logout =
      Call("DELETE", "/api/v1/session", nullptr, "", same);
  EXPECT_EQ(logout.status, 204);
  // Logging out answers 204 with a cookie of Max-Age=0, and the old cookie is then 401.
  EXPECT_NE(HeaderOf(logout, "Set-Cookie").find("Max-Age=0"),
            std::string::npos);
  EXPECT_EQ(Call("GET", "/api/v1/hosts", nullptr, "", with_cookie).status, 401);
}

TEST_F(ServiceTest, SessionsOverTlsAreSecureAndEndWithTheirToken) {
  // The request is built by hand so tls can be set.
  HttpRequest request;
  request.method = "POST";
  request.target = "/api/v1/session";
  request.body = Json{{"token", kLab}}.dump();
  request.peer = kPeer;
  request.tls = true;
  std::optional<HttpResponse> login;
  service_->Handle(request, [&](HttpResponse r) { login = r; });
  ASSERT_TRUE(login && login->status == 204);
  const std::string cookie(HeaderOf(*login, "Set-Cookie"));
  // Over TLS the cookie gains Secure.
  EXPECT_NE(cookie.find("; Secure"), std::string::npos) << cookie;
  const Headers with_cookie = {{"cookie", cookie.substr(0, cookie.find(';'))}};
  EXPECT_EQ(Call("GET", "/api/v1/hosts", nullptr, "", with_cookie).status, 200);
  // A login from another site's page is refused.
  EXPECT_EQ(
      Call("POST", "/api/v1/session", nullptr, Json{{"token", kLab}}.dump(),
           {{"host", "wold.lan"}, {"origin", "http://evil.example"}})
          .status,
      403);

  // A session lasts a week.
  backend_.Advance(7LL * 24 * 3600 * 1000 - 1);
  // A session works until 1 ms before a week and is 401 at exactly a week.
  EXPECT_EQ(Call("GET", "/api/v1/hosts", nullptr, "", with_cookie).status, 200);
  backend_.Advance(1);
  EXPECT_EQ(Call("GET", "/api/v1/hosts", nullptr, "", with_cookie).status, 401);
  // Logging in again issues a different cookie that works.
  service_->Handle(request, [&](HttpResponse r) { login = r; });
  ASSERT_TRUE(login && login->status == 204);
  const std::string again(HeaderOf(*login, "Set-Cookie"));
  const Headers renewed = {{"cookie", again.substr(0, again.find(';'))}};
  EXPECT_NE(renewed, with_cookie);
  EXPECT_EQ(Call("GET", "/api/v1/hosts", nullptr, "", renewed).status, 200);

  // token remove: the session goes with its token.
  cli::Result<TokenFile> fewer = ReadTokenFile(Line("all", kAll, ""), "tokens");
  // A token file holding only all removes lab: both its token and the session made from it become
  // 401.
  ASSERT_TRUE(fewer);
  service_->SetTokens(std::move(*fewer));
  EXPECT_EQ(Call("GET", "/api/v1/hosts", nullptr, "", renewed).status, 401);
  EXPECT_EQ(Call("GET", "/api/v1/hosts", kLab).status, 401);
  EXPECT_EQ(Call("GET", "/api/v1/hosts", kAll).status, 200);
}

// The scheme name is matched without case and extra spaces around the token are allowed; another
// scheme, no scheme, a bare scheme or an empty header is 401.
TEST_F(ServiceTest, BearerSchemeIsReadAsHttpSaysAndNothingElse) {
  const struct {
    std::string authorization;
    int status;
  } cases[] = {
      {std::string("Bearer ") + kAll, 200},
      {std::string("bearer ") + kAll, 200},
      {std::string("Bearer  ") + kAll + " ", 200},
      {std::string("Basic ") + kAll, 401},
      {kAll, 401},
      {"Bearer", 401},
      {"", 401},
  };
  for (const auto& c : cases) {
    // A minute between cases keeps the failure limit out of the results.
    backend_.Advance(60'000);  // no limit between cases
    EXPECT_EQ(Call("GET", "/api/v1/hosts", nullptr, "",
                   {{"authorization", c.authorization}})
                  .status,
              c.status)
        << c.authorization;
  }
}

// Fixture whose service treats two blocks, one IPv4 and one IPv6, as open networks.
class OpenNetworkTest : public ServiceTest {
 protected:
  OpenNetworkTest()
      : ServiceTest({*ParseNetwork("10.0.0.0/8"), *ParseNetwork("fd00::/8")}) {}
};

// An open network is matched by the peer address only: an IPv4-mapped IPv6 peer counts, a
// link-local peer with a zone does not, and forwarding headers are ignored.
TEST_F(OpenNetworkTest, CallersThereNeedNoTokenByTheirOwnAddressOnly) {
  const struct {
    const char* peer;
    Headers headers;
    int status;
  } cases[] = {
      {"10.1.2.3", {}, 200},
      {"::ffff:10.1.2.3", {}, 200},
      {"fd00::5", {}, 200},
      {"fe80::1%eth0", {}, 401},
      {"11.0.0.1", {}, 401},
      {"192.0.2.1", {{"x-forwarded-for", "10.1.2.3"}}, 401},
      {"192.0.2.1", {{"forwarded", "for=10.1.2.3"}}, 401},
      {"192.0.2.1", {{"x-real-ip", "10.1.2.3"}}, 401},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(
        Call("GET", "/api/v1/hosts", nullptr, "", c.headers, c.peer).status,
        c.status)
        << c.peer;
  }
  // A caller there sees all four hosts, may wake any of them, and is audited as open-network.
  EXPECT_EQ(
      Body(Call("GET", "/api/v1/hosts", nullptr, "", {}, "10.9.9.9"))["hosts"]
          .size(),
      4u);
  EXPECT_EQ(Call("POST", "/api/v1/hosts/nas/wake", nullptr, "", {}, "10.9.9.9")
                .status,
            202);
  EXPECT_EQ(Call("POST", "/api/v1/groups/lab/wake", nullptr, "", {}, "10.9.9.9")
                .status,
            200);
  EXPECT_EQ(backend_.sent, (std::vector<std::string>{"nas", "pc1", "pc2"}));
  EXPECT_NE(backend_.Logged().find("token=open-network client=10.9.9.9 "
                                   "host=nas result=sent"),
            std::string::npos);
  // An open network's caller is never held up by failures elsewhere.
  for (int i = 0; i < 2 * kFailuresPerMinute; ++i) {
    // Bad tokens from an open-network peer do not hold it up afterwards.
    Call("GET", "/api/v1/hosts", "guess", "", {}, "10.9.9.9");
  }
  EXPECT_EQ(Call("GET", "/api/v1/hosts", nullptr, "", {}, "10.9.9.9").status,
            200);
}

// ParseNetwork reads a block or a bare address, whose prefix spans the whole address; the bad
// forms include an empty text, prefixes out of range or missing, host bits set, a name and a zone.
TEST(NetworkTest, ReadsBlocksAndRefusesWhatIsNotOne) {
  const struct {
    const char* text;
    const char* inside;
    const char* outside;
  } good[] = {
      {"192.168.1.0/24", "192.168.1.200", "192.168.2.1"},
      {"10.0.0.0/8", "10.255.255.255", "11.0.0.0"},
      {"192.0.2.7", "192.0.2.7", "192.0.2.8"},
      {"0.0.0.0/0", "203.0.113.9", "::1"},
      {"172.16.0.0/12", "172.31.0.1", "172.32.0.1"},
      {"fd00::/8", "fdff::1", "fe00::1"},
      {"2001:db8::/32", "2001:db8:ffff::1", "2001:db9::1"},
      {"::1", "::1", "127.0.0.1"},
  };
  for (const auto& c : good) {
    const cli::Result<Network> network = ParseNetwork(c.text);
    ASSERT_TRUE(network) << c.text << ": " << network.error();
    EXPECT_TRUE(network->Contains(c.inside)) << c.text;
    EXPECT_FALSE(network->Contains(c.outside)) << c.text;
    // Text that is not an address is never inside a block.
    EXPECT_FALSE(network->Contains("not an address")) << c.text;
  }
  for (const char* bad :
       {"", "192.168.1.0/33", "192.168.1.0/", "10/8", "192.168.1.1/24",
        "fd00::/129", "host.lan/24", "192.168.1.0/-1", "fe80::1%eth0/64"}) {
    EXPECT_FALSE(ParseNetwork(bad)) << bad;
  }
  // The error names the text and its prefix length.
  EXPECT_EQ(ParseNetwork("192.168.1.1/24").error(),
            "'192.168.1.1/24' has address bits set beyond its /24");
}

// Event streams: bad credentials give a null subscription and fill the refusal; each change
// reaches only streams whose token may see the host; a removed token's stream is ended once.
TEST_F(ServiceTest, EventsGoOnlyToWhoMaySeeTheHost) {
  std::vector<std::string> lab_events;
  std::vector<std::string> all_events;
  std::map<std::string, int> ends;  // by token
  // Builds an events request for the token and calls Subscribe with a sink that appends events and
  // an end callback that counts ends per token.
  const auto subscribe = [&](const char* token, std::vector<std::string>* into,
                             HttpResponse* refusal) {
    HttpRequest request;
    request.method = "GET";
    request.target = "/api/v1/events";
    request.peer = kPeer;
    if (token != nullptr) {
      request.headers.emplace_back("authorization",
                                   std::string("Bearer ") + token);
    }
    EXPECT_TRUE(IsEventStream(request));
    return service_->Subscribe(
        request, [into](std::string event) { into->push_back(event); },
        [&ends, token] { ++ends[token]; }, refusal);
  };
  HttpResponse refusal;
  EXPECT_EQ(subscribe(nullptr, nullptr, &refusal), nullptr);
  EXPECT_EQ(refusal.status, 401);
  EXPECT_EQ(subscribe("guess", nullptr, &refusal), nullptr);
  EXPECT_EQ(refusal.status, 401);
  std::unique_ptr<Subscription> lab = subscribe(kLab, &lab_events, nullptr);
  std::unique_ptr<Subscription> all = subscribe(kAll, &all_events, nullptr);
  ASSERT_TRUE(lab && all);

  service_->OnProbe("pc1", true, 0.5);
  // Same state with a new rtt sends no event, though the list does show the new rtt.
  service_->OnProbe("pc1", true, 0.7);  // no change, no event
  service_->OnProbe("nas", false, std::nullopt);
  Call("POST", "/api/v1/hosts/tv/wake", kAll);
  Call("POST", "/api/v1/hosts/pc2/wake", kAll);
  // Event objects come out with keys in sorted order, as nlohmann::json objects serialise by
  // default.
  const std::vector<std::string> pc = {
      R"({"name":"pc1","rtt_ms":0.5,"state":"up","type":"state"})",
      R"({"name":"pc2","result":"sent","type":"wake"})"};
  EXPECT_EQ(lab_events, pc);
  EXPECT_EQ(all_events,
            (std::vector<std::string>{
                pc[0],
                R"({"name":"nas","rtt_ms":null,"state":"down","type":"state"})",
                R"({"name":"tv","result":"sent","type":"wake"})", pc[1]}));

  // Dropped, it hears no more; a removed token's stream neither.
  lab.reset();
  // The dropped lab stream gets nothing; the full stream gets the pc2 change.
  service_->OnProbe("pc2", true, 1.0);
  EXPECT_EQ(lab_events.size(), 2u);
  EXPECT_EQ(all_events.size(), 5u);
  std::vector<std::string> nas_events;
  std::unique_ptr<Subscription> nas = subscribe(kNas, &nas_events, nullptr);
  cli::Result<TokenFile> fewer = ReadTokenFile(Line("all", kAll, ""), "t");
  ASSERT_TRUE(fewer);
  // Removing kNas calls its stream's end callback exactly once.
  service_->SetTokens(std::move(*fewer));
  // The transport is told to end the removed token's stream, once.
  EXPECT_EQ(ends, (std::map<std::string, int>{{kNas, 1}}));
  // The removed token's stream receives no events, while the full stream still does.
  service_->OnProbe("nas", true, 1.0);
  EXPECT_TRUE(nas_events.empty());
  EXPECT_EQ(all_events.size(), 6u);
  cli::Result<TokenFile> same = ReadTokenFile(Line("all", kAll, ""), "t");
  ASSERT_TRUE(same);
  // Loading the same tokens again does not end anything a second time.
  service_->SetTokens(std::move(*same));
  EXPECT_EQ(ends, (std::map<std::string, int>{{kNas, 1}}));
  nas.reset();  // after its token went: nothing to end
  // Outliving the service is safe.
  service_.reset();
  // Releasing the subscription after the service is gone must not touch the service.
  all.reset();
}

// Page files: / and /index.html give the page, app.js is served with a query string, missing files
// and paths that climb upward are JSON 404s, POST is 405 and a target not starting with / is 400.
TEST_F(ServiceTest, ServesThePageFilesAndNothingElse) {
  const struct {
    const char* method;
    const char* target;
    int status;
    const char* type;
  } cases[] = {
      {"GET", "/", 200, "text/html; charset=utf-8"},
      {"GET", "/index.html", 200, "text/html; charset=utf-8"},
      {"GET", "/app.js", 200, "text/javascript; charset=utf-8"},
      {"GET", "/app.js?v=2", 200, "text/javascript; charset=utf-8"},
      {"GET", "/missing.css", 404, "application/json"},
      {"GET", "/../etc/passwd", 404, "application/json"},
      {"GET", "/%2e%2e/tokens", 404, "application/json"},
      {"POST", "/", 405, "application/json"},
      {"GET", "relative", 400, "application/json"},
  };
  for (const auto& c : cases) {
    const HttpResponse response = Call(c.method, c.target);
    EXPECT_EQ(response.status, c.status) << c.target;
    EXPECT_EQ(HeaderOf(response, "Content-Type"), c.type) << c.target;
  }
  // Page files carry no Cache-Control, unlike the API's no-store.
  EXPECT_EQ(Call("GET", "/").body, "<!doctype html>");
  EXPECT_EQ(HeaderOf(Call("GET", "/"), "Cache-Control"), "");
}

}  // namespace
}  // namespace qitong::wold
