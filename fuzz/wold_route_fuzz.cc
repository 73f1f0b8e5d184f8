// qitong-wold's routes and bodies under any request: every request is
// answered once (a waiting wake when its time is over), with a status the
// API has and JSON that says why when it refuses; nothing is sent for a
// refused request, and nothing at all without credentials.
//
// Input: a byte (its low three bits the method, 0x80 a caller from an
// open network, 0x40 TLS), then the target up to "\n", then header lines
// "name: value" up to an empty line, then the body.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>

#include "tests/wold/fake_backend.h"
#include "wold/core/wake_service.h"

namespace {

using namespace qitong::wold;

void Check(bool condition) {
  if (!condition) std::abort();
}

constexpr char kToken[] = "fuzz-token";

struct World {
  World() {
    ServiceOptions options;
    options.open_networks = {*ParseNetwork("10.0.0.0/8")};
    static const StaticFile kPage[] = {{"index.html", "text/html", "x"}};
    options.page = kPage;
    options.openapi = "{}";
    service = std::make_unique<WakeService>(backend, options);
    auto inventory = ReadInventory(
        {{"lab.txt", "00:11:22:33:44:01 pc1\n00:11:22:33:44:02 pc2\n"},
         {"home.txt", "00:11:22:33:44:03 nas 192.0.2.255:7\n"}});
    service->SetInventory(std::move(*inventory));
    auto tokens =
        ReadTokenFile("all " + HashHex(HashToken(kToken)) + "\nlab " +
                          HashHex(HashToken("lab")) + " group=lab read-only\n",
                      "tokens");
    service->SetTokens(std::move(*tokens));
  }
  FakeBackend backend;
  std::unique_ptr<WakeService> service;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) return 0;
  static const char* const kMethods[] = {"GET",  "POST",    "DELETE", "PUT",
                                         "HEAD", "OPTIONS", "PATCH",  "get"};
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  HttpRequest request;
  request.method = kMethods[data[0] % std::size(kMethods)];
  request.peer = (data[0] & 0x80) != 0 ? "10.1.2.3" : "198.51.100.7";
  request.tls = (data[0] & 0x40) != 0;
  std::size_t end = input.find('\n');
  request.target = std::string(input.substr(0, end));
  input = end == std::string_view::npos ? "" : input.substr(end + 1);
  while (!input.empty()) {
    end = input.find('\n');
    const std::string_view line = input.substr(0, end);
    input = end == std::string_view::npos ? "" : input.substr(end + 1);
    if (line.empty()) break;
    const std::size_t colon = line.find(':');
    std::string name(line.substr(0, colon));
    for (char& c : name) c = static_cast<char>(std::tolower(c));
    std::string value(colon == std::string_view::npos ? std::string_view()
                                                      : line.substr(colon + 1));
    // "TOKEN" stands for the right one, which a fuzzer would not guess.
    if (value == " TOKEN") value = std::string(" Bearer ") + kToken;
    request.headers.emplace_back(std::move(name), std::move(value));
  }
  request.body = std::string(input);

  World world;
  const bool open = request.peer == "10.1.2.3";
  int answers = 0;
  int status = 0;
  std::string body;
  world.service->Handle(request, [&](HttpResponse response) {
    ++answers;
    status = response.status;
    body = response.body;
  });
  world.backend.Advance(601'000);  // every wait is over
  Check(answers == 1);
  static const std::set<int> kStatuses = {200, 202, 204, 400, 401,
                                          403, 404, 405, 429, 500};
  Check(kStatuses.contains(status));
  if (status >= 400 && !body.empty()) {
    const auto json = nlohmann::json::parse(body, nullptr, false);
    Check(json.is_object() && json.contains("error"));
  }
  if (status != 200 && status != 202) Check(world.backend.sent.empty());
  // A fresh service has no session: only a token or an open network wakes.
  bool bearer = false;
  for (const auto& [name, value] : request.headers) {
    bearer = bearer || value.find(kToken) != std::string::npos;
  }
  if (!open && !bearer) Check(world.backend.sent.empty());
  Check(world.backend.sent.size() <= 3);

  HttpResponse refusal;
  int events = 0;
  auto subscription = world.service->Subscribe(
      request, [&](std::string) { ++events; }, nullptr, &refusal);
  if (!subscription)
    Check(refusal.status == 401 || refusal.status == 403 ||
          refusal.status == 429);
  world.service->OnProbe("pc1", true, 1.0);
  if (!subscription) Check(events == 0);
  return 0;
}
