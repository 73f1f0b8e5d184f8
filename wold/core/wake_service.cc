/*
 * Answers the wake service's HTTP API and event stream from one shared State. Route decodes the
 * path and sends each API call through Authorized, which runs Authenticate before the handler;
 * Authenticate accepts an open network, a bearer token or a session cookie, and locks an address
 * out after failed tokens. A wake flows WakeOne, then the backend's SendWake, then Sent. When the
 * caller asked to wait, Sent parks a Waiter that OnProbe settles on an up probe, or a
 * Backend::After timer settles as not up. OnProbe, SetInventory and SetTokens update host states,
 * tokens and sessions, clear the cached host lists and notify subscribers, each filtered by its
 * caller's scope. Callbacks hold only weak pointers to State, so any that fire after it is gone do
 * nothing.
 */
#include "wold/core/wake_service.h"

#include <openssl/rand.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <nlohmann/json.hpp>
#include <utility>
#include <variant>

#include "cli/util/wall_time.h"

namespace qitong::wold {
namespace {

using Json = nlohmann::json;

// kSessionLifeMs is 7 × 24 × 3600 × 1000 = 604,800,000 ms, counted from log-in however often the
// session is used. kMaxSessions caps live sessions; LogIn drops the oldest beyond it.
constexpr std::int64_t kMinuteMs = 60'000;
constexpr std::int64_t kSessionLifeMs = 7LL * 24 * 3600 * 1000;
constexpr std::size_t kMaxSessions = 4096;
// Addresses whose failures are remembered; beyond it the stale go first.
constexpr std::size_t kMaxFailingAddresses = 65536;

// Compact output on one line, with non-ASCII characters left unescaped.
std::string Dump(const Json& json) {
  // Replace, not throw, on a text that is not UTF-8.
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

HttpResponse JsonResponse(int status, const Json& body) {
  HttpResponse response;
  response.status = status;
  response.headers = {{"Content-Type", "application/json"},
                      {"Cache-Control", "no-store"}};
  response.body = Dump(body);
  return response;
}

HttpResponse Error(int status, std::string_view why) {
  return JsonResponse(status, Json{{"error", why}});
}

HttpResponse NoContent() {
  HttpResponse response;
  response.status = 204;
  response.headers = {{"Cache-Control", "no-store"}};
  return response;
}

// Field names are compared exactly, so the lower-case names passed here match only fields stored
// in lower case. The first field with that name wins, and a missing field gives an empty view.
std::string_view Header(const HttpRequest& request, std::string_view name) {
  for (const auto& [field, value] : request.headers) {
    if (field == name) return value;
  }
  return {};
}

// Tells a present but empty header from a missing one, which Header cannot. An empty Authorization
// header therefore still takes the bearer path and counts as a failure.
bool HasHeader(const HttpRequest& request, std::string_view name) {
  return std::any_of(request.headers.begin(), request.headers.end(),
                     [&](const auto& field) { return field.first == name; });
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  return text;
}

// The path without its query, split at "/", each piece percent-decoded;
// nothing when a piece does not decode.
std::optional<std::vector<std::string>> PathPieces(std::string_view target) {
  // A '#' ends the path just as '?' does. "/api/v1/hosts/web%201/wake?x=1" gives api, v1, hosts,
  // "web 1", wake. "/" gives one empty piece, which ServeFile turns into index.html. A target not
  // starting with '/' gives nothing.
  const std::size_t query = target.find_first_of("?#");
  if (query != std::string_view::npos) target = target.substr(0, query);
  if (!target.starts_with('/')) return std::nullopt;
  std::vector<std::string> pieces;
  std::size_t pos = 1;
  for (;;) {
    const std::size_t end = std::min(target.find('/', pos), target.size());
    std::string piece;
    for (std::size_t i = pos; i < end; ++i) {
      if (target[i] != '%') {
        piece += target[i];
        continue;
      }
      const auto hex = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
      };
      // A '%' needs two hex digits before the piece ends, so "ab%4" or "%zz" makes the whole path
      // fail. A decoded "%2F" stays inside its piece instead of splitting it.
      if (i + 2 >= end) return std::nullopt;
      const int high = hex(target[i + 1]);
      const int low = hex(target[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      piece += static_cast<char>(high * 16 + low);
      i += 2;
    }
    pieces.push_back(std::move(piece));
    if (end == target.size()) break;
    pos = end + 1;
  }
  return pieces;
}

// 32 random bytes as 64 hex digits, or empty when the generator fails; LogIn refuses to make a
// session in that case.
std::string RandomId() {
  unsigned char bytes[32];
  if (RAND_bytes(bytes, sizeof(bytes)) != 1) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  for (unsigned char byte : bytes) {
    id += kHex[byte >> 4];
    id += kHex[byte & 0xF];
  }
  return id;
}

// Rounds up to whole seconds with a floor of 1, so Retry-After is never 0: 1 ms gives 1, 1,500 ms
// gives 2, and 0 gives 1.
std::int64_t CeilSeconds(std::int64_t ms) {
  return std::max<std::int64_t>(1, (ms + 999) / 1000);
}

HttpResponse TooMany(std::string_view why, std::int64_t retry_ms) {
  HttpResponse response = Error(429, why);
  response.headers.emplace_back("Retry-After",
                                std::to_string(CeilSeconds(retry_ms)));
  return response;
}

// Every method other than GET, HEAD and OPTIONS counts, including ones no route accepts. When a
// session cookie is what authenticates, these methods need the same origin.
bool StateChanging(std::string_view method) {
  return method != "GET" && method != "HEAD" && method != "OPTIONS";
}

// The wake's body: empty, or {"wait": an integer 0..600} and nothing else.
// False when it is neither; `wait` is set from the second.
bool ReadWakeBody(std::string_view body, std::optional<int>& wait) {
  wait.reset();
  if (body.empty()) return true;
  const Json json = Json::parse(body, nullptr, false);
  if (json.is_discarded() || !json.is_object() || json.size() != 1 ||
      !json.contains("wait")) {
    return false;
  }
  const Json& value = json["wait"];
  if (!value.is_number_integer()) return false;
  // A large unsigned value is clamped to kMaxWaitSeconds + 1 before converting, so it cannot wrap
  // into range and is refused below. A negative value takes the signed path and is refused too.
  // {"wait": 0} is valid.
  const std::int64_t seconds =
      value.is_number_unsigned()
          ? static_cast<std::int64_t>(std::min<std::uint64_t>(
                value.get<std::uint64_t>(), kMaxWaitSeconds + 1))
          : value.get<std::int64_t>();
  if (seconds < 0 || seconds > kMaxWaitSeconds) return false;
  wait = static_cast<int>(seconds);
  return true;
}

}  // namespace

// True only for GET on exactly /api/v1/events. Any other method on that path goes to Route, which
// answers 405.
bool IsEventStream(const HttpRequest& request) {
  const std::optional<std::vector<std::string>> pieces =
      PathPieces(request.target);
  return request.method == "GET" && pieces &&
         *pieces == std::vector<std::string>{"api", "v1", "events"};
}

// Owned by a shared_ptr so that callbacks given to the backend can hold weak_from_this and outlive
// it safely as no-ops.
struct WakeService::State : std::enable_shared_from_this<State> {
  struct HostState {
    // "unknown" until the first probe. since_wall_ms is the wall time of the last state change,
    // set at creation by StateOf.
    std::string state = "unknown";
    std::optional<double> rtt_ms;
    std::int64_t since_wall_ms = 0;
  };
  struct Caller {
    std::string name;  // the token's, or "open-network"
    Scope scope;
    // A caller without a hash is never ended by SetTokens.
    std::optional<TokenHash> hash;  // none for an open network's caller
  };
  struct Session {
    std::string token_name;
    // The token's hash at log-in, so the session ends if the token is removed or given a new hash
    // under the same name.
    TokenHash hash{};
    std::int64_t created_ms = 0;
  };
  struct Subscriber {
    Caller caller;
    EventSink sink;
    StreamEnd on_end;
  };
  // A wake that waits for its host to answer.
  struct Waiter {
    std::string host;
    std::int64_t asked_ms = 0;
    // Called once: by OnProbe with up true or by the timer with up false, whichever first finds
    // and erases the waiter.
    std::function<void(bool up, std::int64_t after_s)> done;
  };

  State(Backend& b, ServiceOptions o) : backend(b), options(std::move(o)) {}

  Backend& backend;
  ServiceOptions options;
  Inventory inventory;
  TokenFile tokens;
  std::map<std::string, HostState, std::less<>> states;
  // Keyed by MAC rather than by host name, so names sharing a MAC share the spacing.
  std::map<cli::MacAddress, std::int64_t> last_wake_ms;
  // For each peer address, the times of its recent failed tokens, oldest first.
  std::map<std::string, std::deque<std::int64_t>, std::less<>> failures;
  // By the SHA-256 of their ids: looking one up says nothing of the ids.
  std::map<std::string, Session, std::less<>> sessions;
  std::map<std::uint64_t, Subscriber> subscribers;
  std::map<std::uint64_t, Waiter> waiters;
  // One counter numbers both waiters and subscribers, which live in separate maps.
  std::uint64_t next_id = 1;
  // GET /api/v1/hosts's body for each scope asked, kept until a host's
  // state or rtt, the inventory or the tokens change: building it anew is
  // most of what answering costs.
  std::map<std::pair<std::vector<std::string>, std::vector<std::string>>,
           std::string>
      hosts_bodies;

  // --- who is calling

  // Milliseconds until `peer` may try again; 0 when it may now.
  std::int64_t Locked(std::string_view peer) {
    // Failures older than a minute are dropped first, and the address is forgotten when none
    // remain. With kFailuresPerMinute or more left, the wait lasts until the oldest is a minute
    // old: oldest at 5,000 ms and now at 20,000 ms gives 45,000 ms.
    const auto found = failures.find(peer);
    if (found == failures.end()) return 0;
    const std::int64_t now = backend.NowMs();
    std::deque<std::int64_t>& times = found->second;
    while (!times.empty() && times.front() <= now - kMinuteMs) {
      times.pop_front();
    }
    if (times.empty()) {
      failures.erase(found);
      return 0;
    }
    if (times.size() < kFailuresPerMinute) return 0;
    return times.front() + kMinuteMs - now;
  }

  void Failed(std::string_view peer, std::string_view what) {
    const std::int64_t now = backend.NowMs();
    // When the table is full and a new address fails, addresses with no failure in the last minute
    // go first. If none qualify, the first in map order goes, that is the smallest key, which need
    // not be the oldest.
    if (failures.size() >= kMaxFailingAddresses &&
        failures.find(peer) == failures.end()) {
      std::erase_if(failures, [&](const auto& entry) {
        return entry.second.empty() || entry.second.back() <= now - kMinuteMs;
      });
      if (failures.size() >= kMaxFailingAddresses)
        failures.erase(failures.begin());
    }
    std::deque<std::int64_t>& times = failures[std::string(peer)];
    times.push_back(now);
    backend.Log("auth: " + std::string(what) + " from " + std::string(peer));
    // Uses == so the refusal is logged once, when the count reaches the limit.
    if (times.size() == kFailuresPerMinute) {
      backend.Log("auth: " + std::string(peer) +
                  " refused for a minute after " +
                  std::to_string(kFailuresPerMinute) + " failures");
    }
  }

  bool SameOrigin(const HttpRequest& request) {
    const std::string_view origin = Header(request, "origin");
    const std::string_view host = Header(request, "host");
    if (origin.empty() || host.empty()) return false;
    const std::string expected =
        std::string(request.tls ? "https://" : "http://") + Lower(host);
    return Lower(origin) == expected;
  }

  std::optional<Caller> FromOpenNetwork(const HttpRequest& request) {
    // Checked before the lockout and credentials, so a peer in an open network is never refused or
    // counted, and may see and wake every host.
    for (const Network& network : options.open_networks) {
      if (network.Contains(request.peer)) {
        return Caller{"open-network", Scope::Everything(), std::nullopt};
      }
    }
    return std::nullopt;
  }

  // Sessions are stored under the SHA-256 hex of their id, so the raw id exists only in the
  // caller's cookie.
  static std::string SessionKey(std::string_view id) {
    return HashHex(HashToken(id));
  }

  // The request's session, its key in `key_out`.
  Session* FindSession(const HttpRequest& request, std::string* key_out) {
    const std::string_view cookies = Header(request, "cookie");
    std::size_t pos = 0;
    // Splits at ';' and trims each pair, and the first pair named kSessionCookie decides. An
    // unknown id gives null, and an expired session is erased on the way.
    while (pos <= cookies.size()) {
      std::size_t end = cookies.find(';', pos);
      if (end == std::string_view::npos) end = cookies.size();
      const std::string_view pair = Trimmed(cookies.substr(pos, end - pos));
      const std::size_t equals = pair.find('=');
      if (equals != std::string_view::npos &&
          pair.substr(0, equals) == kSessionCookie) {
        const auto found = sessions.find(SessionKey(pair.substr(equals + 1)));
        if (found == sessions.end()) return nullptr;
        // A session lasts kSessionLifeMs from its creation, however often it is used.
        if (found->second.created_ms + kSessionLifeMs <= backend.NowMs()) {
          sessions.erase(found);
          return nullptr;
        }
        if (key_out != nullptr) *key_out = found->first;
        return &found->second;
      }
      pos = end + 1;
    }
    return nullptr;
  }

  bool HasSessionCookie(const HttpRequest& request) {
    const std::string_view cookies = Header(request, "cookie");
    // Looks for "name=" anywhere in the header, which is enough to choose the session path;
    // FindSession then requires an exact pair.
    return cookies.find(std::string(kSessionCookie) + "=") !=
           std::string_view::npos;
  }

  static HttpResponse Unauthorized(std::string_view why, bool invalid) {
    HttpResponse response = Error(401, why);
    // invalid adds error="invalid_token" for credentials that were given but not accepted; a
    // request with no credentials gets the bare challenge.
    response.headers.emplace_back(
        "WWW-Authenticate",
        invalid ? "Bearer error=\"invalid_token\"" : "Bearer");
    return response;
  }

  // The caller, or the response that refuses it.
  std::variant<Caller, HttpResponse> Authenticate(const HttpRequest& request) {
    if (std::optional<Caller> open = FromOpenNetwork(request)) return *open;
    // The lockout comes before credentials are read, so a locked address is refused even with a
    // good token.
    if (const std::int64_t wait = Locked(request.peer); wait > 0) {
      return TooMany("too many failed attempts from this address", wait);
    }
    if (HasHeader(request, "authorization")) {
      const std::string_view value = Trimmed(Header(request, "authorization"));
      const std::size_t space = value.find(' ');
      const TokenEntry* entry = nullptr;
      // The scheme is matched without case. Any other scheme, an empty token or an unknown token
      // is a failure counted against the address.
      if (space != std::string_view::npos &&
          Lower(value.substr(0, space)) == "bearer") {
        entry = tokens.Find(Trimmed(value.substr(space + 1)));
      }
      if (entry == nullptr) {
        Failed(request.peer, "a bad token");
        return Unauthorized("invalid token", true);
      }
      return Caller{entry->name, entry->scope, entry->hash};
    }
    // Unlike a bad token, a missing or expired session is not passed to Failed.
    if (HasSessionCookie(request)) {
      const Session* session = FindSession(request, nullptr);
      const TokenEntry* entry =
          session == nullptr ? nullptr : tokens.FindName(session->token_name);
      // The session's token must still exist with the hash it had at log-in.
      if (entry == nullptr || entry->hash != session->hash) {
        return Unauthorized("the session has ended; log in again", true);
      }
      // Same origin is required only for cookie-authenticated, state-changing requests; bearer
      // requests and reads are exempt.
      if (StateChanging(request.method) && !SameOrigin(request)) {
        // What the request says is shown escaped: a log line is one line.
        backend.Log("refused: a cross-site " +
                    cli::Escaped(request.method.substr(0, 16)) + " " +
                    cli::Escaped(request.target.substr(0, 200)) + " from " +
                    request.peer);
        return Error(403, "cross-site request refused");
      }
      return Caller{entry->name, entry->scope, entry->hash};
    }
    return Unauthorized("credentials required", false);
  }

  // --- hosts

  HostState& StateOf(const std::string& name) {
    // A host seen for the first time starts "unknown", stamped now, and empties the cached lists
    // because they do not include it.
    auto [found, added] = states.try_emplace(name);
    if (added) {
      found->second.since_wall_ms = backend.WallMs();
      hosts_bodies.clear();
    }
    return found->second;
  }

  Json HostJson(const Host& host) {
    const HostState& state = StateOf(host.name);
    return Json{{"name", host.name},
                {"mac", host.MacText()},
                {"group", host.group},
                {"destination", host.Destination()},
                {"state", state.state},
                {"rtt_ms", state.rtt_ms ? Json(*state.rtt_ms) : Json(nullptr)},
                {"since", cli::FormatTime(state.since_wall_ms)}};
  }

  void Emit(const Host& host, const Json& event) {
    const std::string text = Dump(event);
    std::vector<std::uint64_t> ids;
    // Each subscriber gets only the events for hosts its caller's scope can see.
    for (const auto& [id, subscriber] : subscribers) {
      if (subscriber.caller.scope.MaySee(host)) ids.push_back(id);
    }
    // A sink may end its own subscription, or another's.
    for (std::uint64_t id : ids) {
      const auto found = subscribers.find(id);
      if (found == subscribers.end()) continue;
      // The sink is copied out first so it survives if the call erases its own subscriber.
      const EventSink sink = found->second.sink;
      sink(text);
    }
  }

  void Audit(const std::string& caller, std::string_view peer, const Host& host,
             std::string_view result) {
    // One line per wake attempt, with the time, the token name (or open-network or relay), the
    // client, the host and a result of too-soon, sent or failed.
    backend.Log("wake: time=" + cli::FormatTime(backend.WallMs()) +
                " token=" + caller + " client=" + std::string(peer) +
                " host=" + host.name + " result=" + std::string(result));
  }

  // Milliseconds until `mac` may be woken again; 0 when it may now.
  std::int64_t TooSoon(const cli::MacAddress& mac) {
    const auto found = last_wake_ms.find(mac);
    if (found == last_wake_ms.end()) return 0;
    // Last wake plus kWakeSpacingMs minus now, floored at 0. A wake at 10,000 ms checked at 11,200
    // ms leaves the spacing minus 1,200 ms.
    const std::int64_t left = found->second + kWakeSpacingMs - backend.NowMs();
    return std::max<std::int64_t>(0, left);
  }

  // The outcome of one host's wake, as the group wake lists it.
  struct WakeOutcome {
    int status = 202;
    Json body;
    std::int64_t retry_ms = 0;
  };

  // Sends `host`'s packet unless it is too soon, then waits for it if
  // asked; `done` once with the outcome.
  void WakeOne(const Host& host, std::optional<int> wait, const Caller& caller,
               std::string peer, std::function<void(WakeOutcome)> done) {
    // A too-soon wake sends nothing and does not move last_wake_ms, so the retry time stays fixed.
    if (const std::int64_t left = TooSoon(host.mac); left > 0) {
      Audit(caller.name, peer, host, "too-soon");
      done({429,
            Json{{"name", host.name},
                 {"result", "too-soon"},
                 {"error", "woken less than two seconds ago"},
                 {"retry_after_s", CeilSeconds(left)}},
            left});
      return;
    }
    // "Already up" is as the host was when asked: one that comes up
    // while its packet goes (a send may wait its turn) was woken.
    const Wake wake{host,
                    wait,
                    caller,
                    std::move(peer),
                    backend.NowMs(),
                    StateOf(host.name).state == "up"};
    // Recorded when asked, before the send completes, so a second wake during a slow send is
    // already too soon.
    last_wake_ms[host.mac] = wake.asked_ms;
    const std::weak_ptr<State> weak = weak_from_this();
    // If State is gone when the send finishes, Sent is skipped and `done` is never called.
    backend.SendWake(
        host, [weak, wake, done = std::move(done)](cli::Result<void> sent) {
          const std::shared_ptr<State> self = weak.lock();
          if (self) self->Sent(wake, sent, done);
        });
  }

  struct Wake {
    Host host;
    std::optional<int> wait;
    Caller caller;
    std::string peer;
    std::int64_t asked_ms = 0;
    bool was_up = false;
  };

  // Whole seconds from `asked_ms` to now, at least 1: 0 says it was up.
  std::int64_t AfterSeconds(std::int64_t asked_ms) {
    // Rounds up with a floor of 1, keeping 0 for a host that was already up. 1,200 ms after asking
    // gives 2.
    return std::max<std::int64_t>(1, (backend.NowMs() - asked_ms + 999) / 1000);
  }

  void Sent(const Wake& wake, const cli::Result<void>& sent,
            const std::function<void(WakeOutcome)>& done) {
    const Host& host = wake.host;
    const std::optional<int>& wait = wake.wait;
    const char* result = sent ? "sent" : "failed";
    Audit(wake.caller.name, wake.peer, host, result);
    Emit(host, Json{{"type", "wake"}, {"name", host.name}, {"result", result}});
    // A failed send is still audited and emitted, but starts no probing.
    if (!sent) {
      done({500, Json{{"name", host.name},
                      {"result", "failed"},
                      {"error",
                       "the wake packet could not be sent: " + sent.error()}}});
      return;
    }
    const std::int64_t wait_ms = wait ? std::int64_t{*wait} * 1000 : 0;
    // Probing lasts at least kProbeAfterWakeMs, and longer when the caller waits longer, so
    // OnProbe can settle the waiter.
    backend.ProbeOften(host, std::max(kProbeAfterWakeMs, wait_ms));
    Json sent_body{{"name", host.name},
                   {"result", "sent"},
                   {"destination", host.Destination()}};
    if (!wait) {
      done({202, std::move(sent_body)});
      return;
    }
    // Up means up when asked or by the time the send completed; only the first case reports
    // after_s 0.
    if (wake.was_up || StateOf(host.name).state == "up") {
      done({200,
            Json{{"name", host.name},
                 {"result", "up"},
                 {"after_s", wake.was_up ? 0 : AfterSeconds(wake.asked_ms)}}});
      return;
    }
    // The wait counts from the request, not from the send.
    const std::int64_t left_ms = wake.asked_ms + wait_ms - backend.NowMs();
    if (left_ms <= 0) {
      sent_body["up"] = false;
      done({202, std::move(sent_body)});
      return;
    }
    const std::uint64_t id = next_id++;
    const std::string name = host.name;
    // The waiter keeps its own copy of the 202 body, answered with up false if the timer comes
    // first.
    waiters[id] = Waiter{
        name, wake.asked_ms,
        [done, name, sent_body](bool up, std::int64_t after_s) mutable {
          if (up) {
            done(
                {200,
                 Json{{"name", name}, {"result", "up"}, {"after_s", after_s}}});
          } else {
            sent_body["up"] = false;
            done({202, std::move(sent_body)});
          }
        }};
    const std::weak_ptr<State> weak = weak_from_this();
    // done is moved out and the waiter erased before the call, so anything it runs finds no waiter
    // under this id.
    backend.After(left_ms, [weak, id] {
      const std::shared_ptr<State> self = weak.lock();
      if (!self) return;
      const auto found = self->waiters.find(id);
      if (found == self->waiters.end()) return;
      const auto finish = std::move(found->second.done);
      self->waiters.erase(found);
      finish(false, 0);
    });
  }

  // --- routes

  void Route(const HttpRequest& request, const Reply& reply) {
    const std::optional<std::vector<std::string>> pieces =
        PathPieces(request.target);
    if (!pieces) {
      reply(Error(400, "the path is not well formed"));
      return;
    }
    const std::vector<std::string>& p = *pieces;
    // Anything not under /api, "/" included, is served as a static file.
    if (p.empty() || p[0] != "api") {
      ServeFile(request, p, reply);
      return;
    }
    // When the method is not allowed, method_is answers 405 itself and lists the allowed ones; for
    // the session route Allow is "POST, DELETE".
    const auto method_is =
        [&](std::initializer_list<std::string_view> allowed) -> bool {
      for (std::string_view m : allowed) {
        if (request.method == m) return true;
      }
      std::string allow;
      for (std::string_view m : allowed) {
        allow += (allow.empty() ? "" : ", ") + std::string(m);
      }
      HttpResponse response = Error(405, "method not allowed");
      response.headers.emplace_back("Allow", allow);
      reply(std::move(response));
      return false;
    };
    const std::size_t n = p.size();
    if (n >= 2 && p[1] == "v1") {
      if (n == 3 && p[2] == "hosts") {
        if (method_is({"GET"})) Authorized(request, reply, &State::ListHosts);
        return;
      }
      if (n == 4 && p[2] == "hosts") {
        if (method_is({"GET"})) {
          Authorized(request, reply, WithName{&State::GetHost, p[3]});
        }
        return;
      }
      if (n == 5 && p[2] == "hosts" && p[4] == "wake") {
        if (method_is({"POST"})) {
          Authorized(request, reply, WithName{&State::WakeHost, p[3]});
        }
        return;
      }
      if (n == 5 && p[2] == "groups" && p[4] == "wake") {
        if (method_is({"POST"})) {
          Authorized(request, reply, WithName{&State::WakeGroup, p[3]});
        }
        return;
      }
      if (n == 3 && p[2] == "events") {
        if (method_is({"GET"})) {
          // IsEventStream is true for such a GET; the stream is opened through Subscribe, never
          // through Route.
          reply(Error(400, "the event stream is read as text/event-stream"));
        }
        return;
      }
      if (n == 3 && p[2] == "openapi.json") {
        if (method_is({"GET"})) {
          HttpResponse response;
          // Not wrapped in Authorized, so the API description is served without credentials.
          response.headers = {{"Content-Type", "application/json"},
                              {"Cache-Control", "no-store"}};
          response.body = std::string(options.openapi);
          reply(std::move(response));
        }
        return;
      }
      if (n == 3 && p[2] == "session") {
        if (method_is({"POST", "DELETE"})) {
          if (request.method == "POST") {
            LogIn(request, reply);
          } else {
            LogOut(request, reply);
          }
        }
        return;
      }
    }
    // Unknown /api paths, and any outside v1, get 404.
    reply(Error(404, "no such route"));
  }

  // A route's handler that takes the host's or group's name from its path.
  using NamedHandler = void (State::*)(const HttpRequest&, const Caller&,
                                       const std::string&, const Reply&);
  // Lets Authorized invoke a plain member pointer and a WithName alike, as handler(self, request,
  // caller, reply), with the path piece carried along.
  struct WithName {
    NamedHandler handler;
    std::string name;
    void operator()(State& self, const HttpRequest& request,
                    const Caller& caller, const Reply& reply) const {
      (self.*handler)(request, caller, name, reply);
    }
  };

  template <typename Handler>
  void Authorized(const HttpRequest& request, const Reply& reply,
                  Handler handler) {
    std::variant<Caller, HttpResponse> caller = Authenticate(request);
    if (HttpResponse* refusal = std::get_if<HttpResponse>(&caller)) {
      reply(std::move(*refusal));
      return;
    }
    std::invoke(handler, *this, request, std::get<Caller>(caller), reply);
  }

  void ListHosts(const HttpRequest&, const Caller& caller, const Reply& reply) {
    // The key is the scope's groups and hosts in their given order. read_only is left out because
    // the list does not depend on it, so tokens with equal lists share one body.
    auto key = std::pair(caller.scope.groups, caller.scope.hosts);
    auto found = hosts_bodies.find(key);
    if (found == hosts_bodies.end()) {
      // Built first: a host's first state empties the map.
      Json hosts = Json::array();
      for (const Host& host : inventory.hosts()) {
        if (caller.scope.MaySee(host)) hosts.push_back(HostJson(host));
      }
      std::string body = Dump(Json{{"hosts", std::move(hosts)}});
      found = hosts_bodies.emplace(std::move(key), std::move(body)).first;
    }
    HttpResponse response;
    response.headers = {{"Content-Type", "application/json"},
                        {"Cache-Control", "no-store"}};
    // The body is copied out, and the cache keeps its own copy.
    response.body = found->second;
    reply(std::move(response));
  }

  // The host the caller may see, or the reply has been given.
  const Host* Visible(const Caller& caller, const std::string& name,
                      const Reply& reply) {
    // Unknown names get 404 before scope is checked; a host that exists but is out of scope gets
    // 403.
    const Host* host = inventory.Find(name);
    if (host == nullptr) {
      reply(Error(404, "no host of that name"));
      return nullptr;
    }
    if (!caller.scope.MaySee(*host)) {
      reply(Error(403, "that host is outside this caller's scope"));
      return nullptr;
    }
    return host;
  }

  void GetHost(const HttpRequest&, const Caller& caller,
               const std::string& name, const Reply& reply) {
    if (const Host* host = Visible(caller, name, reply)) {
      reply(JsonResponse(200, HostJson(*host)));
    }
  }

  static HttpResponse OutcomeResponse(WakeOutcome outcome) {
    HttpResponse response = JsonResponse(outcome.status, outcome.body);
    // Only too-soon outcomes carry a retry time.
    if (outcome.status == 429) {
      response.headers.emplace_back(
          "Retry-After", std::to_string(CeilSeconds(outcome.retry_ms)));
    }
    return response;
  }

  // A wake's body read into `wait`; false once a 400 has answered it.
  static bool ReadWakeBodyOrRefuse(const std::string& body,
                                   std::optional<int>& wait,
                                   const Reply& reply) {
    if (ReadWakeBody(body, wait)) return true;
    reply(Error(400,
                "the body is empty or {\"wait\": SECONDS}, an integer "
                "from 0 to 600"));
    return false;
  }

  void WakeHost(const HttpRequest& request, const Caller& caller,
                const std::string& name, const Reply& reply) {
    const Host* host = Visible(caller, name, reply);
    if (host == nullptr) return;
    // Visibility is checked first, so a read-only caller outside the scope gets Visible's 404 or
    // 403 instead.
    if (!caller.scope.MayWake(*host)) {
      reply(Error(403, "this caller may not wake hosts (read-only)"));
      return;
    }
    std::optional<int> wait;
    // The body is read only after host and rights checks, so a bad body for a forbidden host
    // answers 403, not 400.
    if (!ReadWakeBodyOrRefuse(request.body, wait, reply)) return;
    WakeOne(*host, wait, caller, request.peer, [reply](WakeOutcome outcome) {
      reply(OutcomeResponse(std::move(outcome)));
    });
  }

  void WakeGroup(const HttpRequest& request, const Caller& caller,
                 const std::string& group, const Reply& reply) {
    if (!inventory.HasGroup(group)) {
      reply(Error(404, "no group of that name"));
      return;
    }
    std::vector<Host> hosts;
    for (const Host& host : inventory.hosts()) {
      // Hosts the caller may not wake are skipped silently; the group answers 403 only when none
      // remain.
      if (host.group == group && caller.scope.MayWake(host)) {
        hosts.push_back(host);
      }
    }
    if (hosts.empty()) {
      reply(Error(403, "this caller may wake no host of that group"));
      return;
    }
    std::optional<int> wait;
    if (!ReadWakeBodyOrRefuse(request.body, wait, reply)) return;
    struct Gathered {
      std::vector<Json> results;
      std::size_t left = 0;
      Reply reply;
    };
    // Shared by every host's callback, so it lives until the last one has run.
    const auto gathered = std::make_shared<Gathered>();
    // Results keep inventory order: each body goes to its host's index whatever order the sends
    // finish in. The last one to arrive replies 200 with all of them, per-host too-soon or failed
    // bodies included.
    gathered->results.resize(hosts.size());
    gathered->left = hosts.size();
    gathered->reply = reply;
    for (std::size_t i = 0; i < hosts.size(); ++i) {
      WakeOne(hosts[i], wait, caller, request.peer,
              [gathered, i](WakeOutcome outcome) {
                gathered->results[i] = std::move(outcome.body);
                if (--gathered->left > 0) return;
                gathered->reply(JsonResponse(
                    200, Json{{"results", std::move(gathered->results)}}));
              });
    }
  }

  std::string SessionCookie(const std::string& value, bool tls, bool expire) {
    // HttpOnly and SameSite=Strict are always set, and Secure only over TLS. Max-Age=0 with an
    // empty value clears the cookie.
    std::string cookie = std::string(kSessionCookie) + "=" + value +
                         "; Path=/; HttpOnly; SameSite=Strict";
    if (tls) cookie += "; Secure";
    if (expire) cookie += "; Max-Age=0";
    return cookie;
  }

  void LogIn(const HttpRequest& request, const Reply& reply) {
    // Origin is checked only when present, unlike the cookie path of Authenticate, which requires
    // it.
    if (HasHeader(request, "origin") && !SameOrigin(request)) {
      reply(Error(403, "cross-site request refused"));
      return;
    }
    if (const std::int64_t wait = Locked(request.peer); wait > 0) {
      reply(TooMany("too many failed attempts from this address", wait));
      return;
    }
    const Json body = Json::parse(request.body, nullptr, false);
    // The body must have exactly one member, "token", holding a string; anything else is 400 and
    // is not counted as a failure.
    if (body.is_discarded() || !body.is_object() || !body.contains("token") ||
        !body["token"].is_string() || body.size() != 1) {
      reply(Error(400, "the body is {\"token\": TOKEN}"));
      return;
    }
    const TokenEntry* entry = tokens.Find(body["token"].get<std::string>());
    if (entry == nullptr) {
      Failed(request.peer, "a bad token at log-in");
      reply(Unauthorized("invalid token", true));
      return;
    }
    std::string id = RandomId();
    if (id.empty()) {
      reply(Error(500, "no random session id could be made"));
      return;
    }
    // At kMaxSessions, the session with the earliest created_ms goes, found by a full scan.
    if (sessions.size() >= kMaxSessions) {
      // The oldest goes.
      const auto oldest = std::min_element(
          sessions.begin(), sessions.end(), [](const auto& a, const auto& b) {
            return a.second.created_ms < b.second.created_ms;
          });
      sessions.erase(oldest);
    }
    // Stored under the id's hash with the token's name and hash; the raw id goes back only in the
    // cookie.
    sessions[SessionKey(id)] =
        Session{entry->name, entry->hash, backend.NowMs()};
    HttpResponse response = NoContent();
    response.headers.emplace_back("Set-Cookie",
                                  SessionCookie(id, request.tls, false));
    reply(std::move(response));
  }

  void LogOut(const HttpRequest& request, const Reply& reply) {
    std::string key;
    // Only a live session needs the same origin to be ended. Without one, the cookie is cleared
    // anyway and the answer is still 204.
    if (FindSession(request, &key) != nullptr) {
      if (!SameOrigin(request)) {
        reply(Error(403, "cross-site request refused"));
        return;
      }
      sessions.erase(key);
    }
    HttpResponse response = NoContent();
    response.headers.emplace_back("Set-Cookie",
                                  SessionCookie("", request.tls, true));
    reply(std::move(response));
  }

  void ServeFile(const HttpRequest& request, const std::vector<std::string>& p,
                 const Reply& reply) {
    std::string path;
    for (const std::string& piece : p)
      path += (path.empty() ? "" : "/") + piece;
    // The pieces, already decoded and rejoined with '/', must equal a page path exactly.
    if (path.empty()) path = "index.html";
    for (const StaticFile& file : options.page) {
      if (file.path != path) continue;
      // Methods are checked only for files that exist, so unknown paths get 404 whatever the
      // method.
      if (request.method != "GET") {
        HttpResponse response = Error(405, "method not allowed");
        response.headers.emplace_back("Allow", "GET");
        reply(std::move(response));
        return;
      }
      HttpResponse response;
      response.headers = {{"Content-Type", std::string(file.content_type)}};
      response.body = std::string(file.body);
      reply(std::move(response));
      return;
    }
    reply(Error(404, "no such file"));
  }
};

WakeService::WakeService(Backend& backend, ServiceOptions options)
    : state_(std::make_shared<State>(backend, std::move(options))) {}

WakeService::~WakeService() = default;

const Inventory& WakeService::inventory() const { return state_->inventory; }

void WakeService::SetInventory(Inventory inventory) {
  // Hosts still in the inventory keep their states and since times, and states of removed hosts
  // are dropped. New hosts get an "unknown" state stamped now, and waiters for removed hosts stay
  // until their timers run.
  State& s = *state_;
  s.inventory = std::move(inventory);
  std::map<std::string, State::HostState, std::less<>> kept;
  for (const Host& host : s.inventory.hosts()) {
    const auto found = s.states.find(host.name);
    if (found != s.states.end()) kept.insert(*found);
  }
  s.states = std::move(kept);
  s.hosts_bodies.clear();
  for (const Host& host : s.inventory.hosts()) s.StateOf(host.name);
}

void WakeService::SetTokens(TokenFile tokens) {
  State& s = *state_;
  s.tokens = std::move(tokens);
  s.hosts_bodies.clear();  // and the scopes of tokens gone with them
  // A session or subscription is gone when its token's name has left the file or now has another
  // hash.
  const auto gone = [&](const std::string& name, const TokenHash& hash) {
    const TokenEntry* entry = s.tokens.FindName(name);
    return entry == nullptr || entry->hash != hash;
  };
  std::erase_if(s.sessions, [&](const auto& session) {
    return gone(session.second.token_name, session.second.hash);
  });
  // Told after they are gone: an end may drop other subscriptions.
  std::vector<StreamEnd> ended;
  std::erase_if(s.subscribers, [&](auto& subscriber) {
    const State::Caller& caller = subscriber.second.caller;
    // Callers without a hash, from open networks or the relay, are kept.
    if (!caller.hash || !gone(caller.name, *caller.hash)) return false;
    if (subscriber.second.on_end) {
      ended.push_back(std::move(subscriber.second.on_end));
    }
    return true;
  });
  for (const StreamEnd& end : ended) end();
}

void WakeService::OnProbe(std::string_view name, bool up,
                          std::optional<double> rtt_ms) {
  State& s = *state_;
  // Probes for names not in the inventory are ignored.
  const Host* host = s.inventory.Find(name);
  if (host == nullptr) return;
  State::HostState& state = s.StateOf(host->name);
  const char* now_state = up ? "up" : "down";
  // rtt is kept only while the host is up. The cached lists are cleared on every probe because rtt
  // may have changed.
  state.rtt_ms = up ? rtt_ms : std::nullopt;
  s.hosts_bodies.clear();
  // An event and a new since time come only with a change of state, so repeated probes with the
  // same result stay silent.
  if (state.state != now_state) {
    state.state = now_state;
    state.since_wall_ms = s.backend.WallMs();
    s.Emit(*host, Json{{"type", "state"},
                       {"name", host->name},
                       {"state", now_state},
                       {"rtt_ms",
                        state.rtt_ms ? Json(*state.rtt_ms) : Json(nullptr)}});
  }
  // Only an up probe settles waiters; a down probe leaves them to their timers.
  if (!up) return;
  std::vector<std::uint64_t> done;
  // Ids are gathered first so that settling one waiter cannot disturb the loop over the map.
  for (const auto& [id, waiter] : s.waiters) {
    if (waiter.host == host->name) done.push_back(id);
  }
  for (std::uint64_t id : done) {
    const auto found = s.waiters.find(id);
    if (found == s.waiters.end()) continue;
    const auto finish = std::move(found->second.done);
    const std::int64_t after_s = s.AfterSeconds(found->second.asked_ms);
    s.waiters.erase(found);
    finish(true, after_s);
  }
}

RelayOutcome WakeService::Relay(const cli::MacAddress& mac,
                                std::string_view from) {
  State& s = *state_;
  // The first host with that MAC is the one woken and audited.
  const auto found =
      std::find_if(s.inventory.hosts().begin(), s.inventory.hosts().end(),
                   [&](const Host& host) { return host.mac == mac; });
  if (found == s.inventory.hosts().end()) return RelayOutcome::kUnknownMac;
  // Checked here so the relay gets kTooSoon, since WakeOne's answer goes to a callback that
  // discards it. The wake runs as caller relay, with `from` logged as the client and no wait.
  if (s.TooSoon(mac) > 0) return RelayOutcome::kTooSoon;
  s.WakeOne(*found, std::nullopt, {"relay", Scope::Everything(), std::nullopt},
            std::string(from), [](State::WakeOutcome) {});
  // kSent means the send was started, not that it succeeded.
  return RelayOutcome::kSent;
}

void WakeService::Handle(const HttpRequest& request, Reply reply) {
  state_->Route(request, reply);
}

namespace {

class EndsSubscription : public Subscription {
 public:
  EndsSubscription(std::weak_ptr<WakeService::State> state, std::uint64_t id,
                   std::function<void(WakeService::State&, std::uint64_t)> end)
      : state_(std::move(state)), id_(id), end_(std::move(end)) {}
  ~EndsSubscription() override {
    // Erases only the subscriber entry, without calling on_end, and does nothing once State is
    // gone.
    if (const auto state = state_.lock()) end_(*state, id_);
  }

 private:
  std::weak_ptr<WakeService::State> state_;
  std::uint64_t id_;
  std::function<void(WakeService::State&, std::uint64_t)> end_;
};

}  // namespace

std::unique_ptr<Subscription> WakeService::Subscribe(const HttpRequest& request,
                                                     EventSink sink,
                                                     StreamEnd on_end,
                                                     HttpResponse* refusal) {
  State& s = *state_;
  // Uses the same authentication as any API request, lockout and open networks included.
  std::variant<State::Caller, HttpResponse> caller = s.Authenticate(request);
  if (HttpResponse* refused = std::get_if<HttpResponse>(&caller)) {
    if (refusal != nullptr) *refusal = std::move(*refused);
    return nullptr;
  }
  const std::uint64_t id = s.next_id++;
  // The subscriber keeps its Caller, so events are filtered by the scope it had when subscribing.
  // SetTokens ends the subscription if that token goes or changes.
  s.subscribers[id] =
      State::Subscriber{std::move(std::get<State::Caller>(caller)),
                        std::move(sink), std::move(on_end)};
  // Dropping the returned object erases the subscriber.
  return std::make_unique<EndsSubscription>(
      state_, id, [](State& state, std::uint64_t which) {
        state.subscribers.erase(which);
      });
}

}  // namespace qitong::wold
