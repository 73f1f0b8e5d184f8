// The wake service's API, v1, behind the transport's Service seam: every
// route, who may do what, the wakes and their waits, hosts' states and
// the event streams. What it needs from outside comes through Backend.
//
// Routes (JSON, English, Cache-Control: no-store):
//   GET    /api/v1/hosts              the hosts the caller may see
//   GET    /api/v1/hosts/NAME         one of them
//   POST   /api/v1/hosts/NAME/wake    body empty or {"wait": 0..600}
//   POST   /api/v1/groups/GROUP/wake  the same, for each host it may wake
//   GET    /api/v1/events             through Subscribe: state and wake
//   GET    /api/v1/openapi.json       this API, no credentials needed
//   POST   /api/v1/session            {"token": ...} -> 204 and a cookie
//   DELETE /api/v1/session            logs out
//   GET    /, /FILE                   the page's files, no credentials
//
// A caller is a Bearer token, a session cookie (a state-changing request
// with it needs a same-origin Origin), or an address in an open network.
// Failed credentials are counted per address: the eleventh within a
// minute, and everything after it from that address for the minute, is
// 429 with Retry-After.
#ifndef QITONG_WOLD_CORE_WAKE_SERVICE_H_
#define QITONG_WOLD_CORE_WAKE_SERVICE_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/core/parse.h"
#include "wold/core/backend.h"
#include "wold/core/inventory.h"
#include "wold/core/network.h"
#include "wold/core/service.h"
#include "wold/core/tokens.h"

namespace qitong::wold {

// One file served as it is.
struct StaticFile {
  std::string_view path;  // "index.html", "app.js"
  std::string_view content_type;
  std::string_view body;
};

struct ServiceOptions {
  // Callers from these may see and wake every host without a token.
  std::vector<Network> open_networks;
  // The page (GET / is "index.html") and the API's OpenAPI document.
  std::span<const StaticFile> page;
  std::string_view openapi;
};

inline constexpr std::string_view kSessionCookie = "qitong_session";
inline constexpr std::int64_t kWakeSpacingMs = 2000;
inline constexpr int kMaxWaitSeconds = 600;
inline constexpr int kFailuresPerMinute = 10;
// After a wake its host is probed often for this long, or the wait.
inline constexpr std::int64_t kProbeAfterWakeMs = 120'000;

// GET /api/v1/events: the transport gives it to Subscribe, not Handle.
bool IsEventStream(const HttpRequest& request);

// What came of a Magic Packet the relay heard.
enum class RelayOutcome { kSent, kUnknownMac, kTooSoon };

class WakeService : public Service {
 public:
  WakeService(Backend& backend, ServiceOptions options);
  ~WakeService() override;
  WakeService(const WakeService&) = delete;
  WakeService& operator=(const WakeService&) = delete;

  // A new list (at start, at a reload): a host that stays keeps its state.
  void SetInventory(Inventory inventory);
  // A new token file: sessions and event streams of a token no longer in
  // it (or whose hash changed) end.
  void SetTokens(TokenFile tokens);
  // A probe's outcome; rtt_ms when it answered.
  void OnProbe(std::string_view name, bool up, std::optional<double> rtt_ms);
  // The relay's packet for `mac` from `from`: sent on to its host unless
  // no host has that MAC or the host was woken within two seconds (the
  // API's wakes and the relay's share the slot).
  RelayOutcome Relay(const cli::MacAddress& mac, std::string_view from);

  const Inventory& inventory() const;

  void Handle(const HttpRequest& request, Reply reply) override;
  std::unique_ptr<Subscription> Subscribe(const HttpRequest& request,
                                          EventSink sink, StreamEnd on_end,
                                          HttpResponse* refusal) override;

  struct State;  // wake_service.cc's

 private:
  std::shared_ptr<State> state_;
};

}  // namespace qitong::wold

#endif  // QITONG_WOLD_CORE_WAKE_SERVICE_H_
