// The service with two host files and four tokens over a fake backend,
// and requests made to it as the transport would make them.
#ifndef QITONG_TESTS_WOLD_SERVICE_FIXTURE_H_
#define QITONG_TESTS_WOLD_SERVICE_FIXTURE_H_

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/wold/fake_backend.h"
#include "wold/core/wake_service.h"

namespace qitong::wold {

using Json = nlohmann::json;
using Headers = std::vector<std::pair<std::string, std::string>>;

// The tokens are given scopes in the constructor: kAll none, kLab group=lab, kNas host=nas, and
// kReadOnly read-only.
inline constexpr char kAll[] = "token-all";
inline constexpr char kLab[] = "token-lab";
inline constexpr char kNas[] = "token-nas";
inline constexpr char kReadOnly[] = "token-read-only";
// This is the default peer address for requests; tests pass another peer to keep per-peer counts
// apart.
inline constexpr char kPeer[] = "198.51.100.7";

// The bodies are minimal, since tests check only that files are served with their types.
inline const StaticFile kPage[] = {
    {"index.html", "text/html; charset=utf-8", "<!doctype html>"},
    {"app.js", "text/javascript; charset=utf-8", "void 0;"},
};

inline std::string Line(const std::string& name, const char* token,
                        const std::string& scope) {
  // The file stores the token's hash, not the token. For example, Line("lab", kLab, " group=lab")
  // gives "lab <hex> group=lab\n", and scope starts with a space when present.
  return name + " " + HashHex(HashToken(token)) + scope + "\n";
}

// Returns the first header whose field matches exactly, or an empty view, so a missing header
// looks the same as an empty one. The view points into response.
inline std::string_view HeaderOf(const HttpResponse& response,
                                 std::string_view name) {
  for (const auto& [field, value] : response.headers) {
    if (field == name) return value;
  }
  return {};
}

class ServiceTest : public ::testing::Test {
 protected:
  // By default there are no open networks and only a minimal OpenAPI document; OpenApiTest passes
  // the real one.
  explicit ServiceTest(std::vector<Network> open = {},
                       std::string_view openapi = R"({"openapi":"3.0.3"})") {
    ServiceOptions options;
    options.open_networks = std::move(open);
    options.page = kPage;
    options.openapi = openapi;
    // backend_ is declared before service_, so it is built first and destroyed last, outliving the
    // service that holds it.
    service_ = std::make_unique<WakeService>(backend_, options);
    cli::Result<Inventory> inventory = ReadInventory({
        {"lab.txt",
         "00:11:22:33:44:01 pc1 192.0.2.255\n00:11:22:33:44:02 pc2\n"},
        {"home.txt",
         "00:11:22:33:44:03 nas 192.0.2.255:7\n00:11:22:33:44:04 tv\n"},
    });
    // EXPECT is used because ASSERT needs a void function and cannot appear in a constructor.
    EXPECT_TRUE(inventory) << inventory.error();
    // This gives groups lab (pc1, pc2) and home (nas, tv); pc1 and nas have explicit addresses.
    service_->SetInventory(std::move(*inventory));
    cli::Result<TokenFile> tokens =
        ReadTokenFile(Line("all", kAll, "") + Line("lab", kLab, " group=lab") +
                          Line("nas", kNas, " host=nas") +
                          Line("viewer", kReadOnly, " read-only"),
                      "tokens");
    EXPECT_TRUE(tokens) << tokens.error();
    service_->SetTokens(std::move(*tokens));
  }

  // The request answered at once; fails the test when it is not.
  HttpResponse Call(const std::string& method, const std::string& target,
                    const char* token = nullptr, std::string body = "",
                    Headers headers = {}, std::string peer = kPeer) {
    std::optional<HttpResponse> response =
        Start(method, target, token, std::move(body), std::move(headers), peer);
    EXPECT_TRUE(response) << method << " " << target << " did not answer";
    // A status of -1 marks a request that did not answer at once.
    return response.value_or(HttpResponse{-1, {}, {}});
  }

  // The request, and its answer if it came at once; later answers go to
  // late_.
  std::optional<HttpResponse> Start(const std::string& method,
                                    const std::string& target,
                                    const char* token, std::string body = "",
                                    Headers headers = {},
                                    std::string peer = kPeer) {
    HttpRequest request;
    request.method = method;
    request.target = target;
    request.headers = std::move(headers);
    // The token is sent as a Bearer authorization header, after any headers given.
    if (token != nullptr) {
      request.headers.emplace_back("authorization",
                                   std::string("Bearer ") + token);
    }
    request.body = std::move(body);
    request.peer = std::move(peer);
    // The vector is shared so the callback keeps it alive after Start returns, and a later answer
    // still lands in it.
    auto answers = std::make_shared<std::vector<HttpResponse>>();
    late_ = answers;
    service_->Handle(request,
                     [answers](HttpResponse r) { answers->push_back(r); });
    // More than one answer to a single request fails the test.
    EXPECT_LE(answers->size(), 1u);
    if (answers->empty()) return std::nullopt;
    return answers->front();
  }

  static Json Body(const HttpResponse& response) {
    // Parsing with exceptions off gives a discarded value for a non-JSON body rather than
    // throwing.
    return Json::parse(response.body, nullptr, false);
  }

  FakeBackend backend_;
  std::unique_ptr<WakeService> service_;
  std::shared_ptr<std::vector<HttpResponse>> late_;
};

}  // namespace qitong::wold

#endif  // QITONG_TESTS_WOLD_SERVICE_FIXTURE_H_
