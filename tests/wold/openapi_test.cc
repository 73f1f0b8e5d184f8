// The OpenAPI document the service serves, against the service's real
// answers: every answer's status is documented for its route, its JSON
// has the documented keys and types and no others, its documented headers
// are there; every documented route is reached.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/wold/service_fixture.h"
#include "wold/core/assets.h"

namespace qitong::wold {
namespace {

class OpenApiTest : public ServiceTest {
 protected:
  // The fixture serves the same document that is checked. Parsing with exceptions off yields a
  // discarded value on bad JSON, and the test's is_object assertion catches that.
  OpenApiTest()
      : ServiceTest({}, OpenApiDocument()),
        doc_(Json::parse(OpenApiDocument(), nullptr, false)) {}

  // "#/components/schemas/Host" and the like, followed.
  const Json& Resolved(const Json& node) const {
    const Json* at = &node;
    // This loops because a $ref may lead to another $ref, and it stops at the first node that is
    // not an object or has no $ref.
    while (at->is_object() && at->contains("$ref")) {
      const std::string ref = (*at)["$ref"];
      EXPECT_TRUE(ref.starts_with("#/")) << ref;
      // "#/components/schemas/Host" loses its "#" to become the JSON pointer
      // "/components/schemas/Host"; at() throws if nothing is there.
      at = &doc_.at(Json::json_pointer(ref.substr(1)));
    }
    return *at;
  }

  // The documented path ("/api/v1/hosts/{name}") that `path` is.
  std::string Template(const std::string& path) const {
    // For example, "/api/v1/hosts/pc1" splits into "", "api", "v1", "hosts", "pc1", with the
    // leading slash giving an empty first piece.
    const auto split = [](const std::string& text) {
      std::vector<std::string> pieces;
      std::size_t pos = 0;
      for (;;) {
        const std::size_t slash = text.find('/', pos);
        // When no slash is left, slash is npos and substr takes the rest of the text.
        pieces.push_back(text.substr(pos, slash - pos));
        if (slash == std::string::npos) return pieces;
        pos = slash + 1;
      }
    };
    const std::vector<std::string> real = split(path);
    for (const auto& [documented, item] : doc_["paths"].items()) {
      const std::vector<std::string> pieces = split(documented);
      // Requiring the same segment count keeps "/api/v1/hosts" from matching
      // "/api/v1/hosts/{name}".
      if (pieces.size() != real.size()) continue;
      bool same = true;
      for (std::size_t i = 0; i < pieces.size() && same; ++i) {
        // A documented segment in braces matches any real segment.
        same = pieces[i].starts_with('{') || pieces[i] == real[i];
      }
      if (same) return documented;
    }
    // An empty string means no documented path matched, and Check asserts on this.
    return {};
  }

  void Validate(const Json& schema_node, const Json& value,
                const std::string& where) const {
    const Json& schema = Resolved(schema_node);
    // A null value is accepted only where the schema says nullable: true.
    if (value.is_null()) {
      EXPECT_TRUE(schema.value("nullable", false)) << where << " is null";
      return;
    }
    // A schema without a type checks nothing here apart from its enum.
    const std::string type = schema.value("type", "");
    if (type == "object") {
      ASSERT_TRUE(value.is_object()) << where;
      // value() returns a copy, and a missing "required" yields an empty array.
      const Json required = schema.value("required", Json::array());
      for (const Json& key : required) {
        EXPECT_TRUE(value.contains(key.get<std::string>()))
            << where << " has no " << key;
      }
      // Without properties an object is open (this document itself).
      if (!schema.contains("properties")) return;
      const Json properties = schema["properties"];
      // Every key in the answer must appear in properties, and each member is validated
      // recursively.
      for (const auto& [key, member] : value.items()) {
        if (!properties.contains(key)) {
          // An answer's keys are all documented.
          ADD_FAILURE() << where << "." << key << " is not documented";
          continue;
        }
        // where grows as the check goes deeper, for example "GET /api/v1/hosts ->
        // 200.hosts[0].name".
        Validate(properties[key], member, where + "." + key);
      }
    } else if (type == "array") {
      // In a void helper, ASSERT only returns from this call, so the test goes on checking other
      // values.
      ASSERT_TRUE(value.is_array()) << where;
      for (std::size_t i = 0; i < value.size(); ++i) {
        Validate(schema["items"], value[i],
                 where + "[" + std::to_string(i) + "]");
      }
    } else if (type == "string") {
      EXPECT_TRUE(value.is_string()) << where;
    } else if (type == "integer") {
      // "integer" rejects a number with a fractional part, while "number" accepts both.
      EXPECT_TRUE(value.is_number_integer()) << where;
    } else if (type == "number") {
      EXPECT_TRUE(value.is_number()) << where;
    } else if (type == "boolean") {
      EXPECT_TRUE(value.is_boolean()) << where;
    }
    // The enum is checked on top of the type, comparing JSON values.
    if (schema.contains("enum")) {
      EXPECT_NE(std::find(schema["enum"].begin(), schema["enum"].end(), value),
                schema["enum"].end())
          << where << " = " << value.dump();
    }
  }

  // The answer to `method` `target` as the document says it may be.
  void Check(const std::string& method, const std::string& target,
             const HttpResponse& response) {
    // The query string is dropped before matching against documented paths.
    const std::string path = target.substr(0, target.find('?'));
    const std::string documented = Template(path);
    const std::string what =
        method + " " + target + " -> " + std::to_string(response.status);
    ASSERT_FALSE(documented.empty()) << what << ": no such path documented";
    std::string lower = method;
    // OpenAPI keys its operations by lower-case method name.
    for (char& c : lower) c = static_cast<char>(std::tolower(c));
    const Json& operation = doc_["paths"][documented][lower];
    ASSERT_TRUE(operation.is_object()) << what << ": method not documented";
    // Each operation is recorded as "path method", the same form as the documented set built at
    // the end of the test.
    reached_.insert(documented + " " + lower);
    const std::string status = std::to_string(response.status);
    // Responses are keyed by status as a string, for example "200".
    ASSERT_TRUE(operation["responses"].contains(status))
        << what << ": status not documented";
    const Json& documented_response = Resolved(operation["responses"][status]);
    const Json headers = documented_response.value("headers", Json::object());
    // Only the presence of each documented header is checked, not its value; HeaderOf matches the
    // name exactly.
    for (const auto& [header, _] : headers.items()) {
      EXPECT_FALSE(HeaderOf(response, header).empty())
          << what << ": no " << header;
    }
    const Json content = documented_response.value("content", Json::object());
    if (!content.contains("application/json")) {
      // A response documented without JSON content must have an empty body.
      EXPECT_TRUE(response.body.empty()) << what;
      return;
    }
    // The Content-Type must be exactly application/json, with no charset.
    EXPECT_EQ(HeaderOf(response, "Content-Type"), "application/json") << what;
    const Json body = Json::parse(response.body, nullptr, false);
    ASSERT_FALSE(body.is_discarded()) << what << ": " << response.body;
    Validate(content["application/json"]["schema"], body, what);
  }

  Json doc_;
  // reached_ is filled by Check and compared with every documented operation at the end of the
  // test.
  std::set<std::string> reached_;
};

TEST_F(OpenApiTest, EveryAnswerIsAsDocumentedAndEveryRouteIsReached) {
  ASSERT_TRUE(doc_.is_object());
  EXPECT_EQ(doc_["openapi"].get<std::string>().substr(0, 2), "3.");
  // The served document must be the built-in asset, byte for byte.
  EXPECT_EQ(Call("GET", "/api/v1/openapi.json").body, OpenApiDocument());
  // Setting probe results first makes host answers carry one machine up with a value and one down
  // without one.
  service_->OnProbe("pc1", true, 0.3);
  service_->OnProbe("pc2", false, std::nullopt);

  // Host and origin agree here; the later session case with a different origin must also get a
  // documented answer.
  const Headers same_origin = {{"host", "wold.lan"},
                               {"origin", "http://wold.lan"}};
  const struct {
    const char* method;
    const char* target;
    const char* token;
    std::string body;
    Headers headers;
  } cases[] = {
      {"GET", "/api/v1/hosts", kLab, "", {}},
      {"GET", "/api/v1/hosts", nullptr, "", {}},
      {"GET", "/api/v1/hosts/pc1", kAll, "", {}},
      {"GET", "/api/v1/hosts/tv", kAll, "", {}},
      {"GET", "/api/v1/hosts/nas", kLab, "", {}},
      {"GET", "/api/v1/hosts/nobody", kLab, "", {}},
      {"POST", "/api/v1/hosts/pc2/wake", kAll, "", {}},
      {"POST", "/api/v1/hosts/pc2/wake", kAll, "", {}},  // 429
      {"POST", "/api/v1/hosts/pc1/wake", kAll, R"({"wait": 5})", {}},
      {"POST", "/api/v1/hosts/tv/wake", kAll, R"({"wait": 0})", {}},
      {"POST", "/api/v1/hosts/nas/wake", kAll, R"({"wait": "x"})", {}},
      {"POST", "/api/v1/hosts/nas/wake", kReadOnly, "", {}},
      {"POST", "/api/v1/hosts/nobody/wake", kAll, "", {}},
      {"POST", "/api/v1/hosts/nas/wake", nullptr, "", {}},
      {"POST", "/api/v1/groups/lab/wake", kAll, "", {}},  // one too soon
      {"POST", "/api/v1/groups/lab/wake", kNas, "", {}},
      {"POST", "/api/v1/groups/attic/wake", kAll, "", {}},
      {"POST", "/api/v1/groups/home/wake", kAll, "[]", {}},
      {"POST", "/api/v1/groups/home/wake", nullptr, "", {}},
      {"POST", "/api/v1/session", nullptr, Json{{"token", kLab}}.dump(),
       same_origin},
      {"POST", "/api/v1/session", nullptr, Json{{"token", "x"}}.dump(), {}},
      {"POST", "/api/v1/session", nullptr, "{", {}},
      {"POST",
       "/api/v1/session",
       nullptr,
       Json{{"token", kLab}}.dump(),
       {{"host", "wold.lan"}, {"origin", "http://evil.example"}}},
      {"DELETE", "/api/v1/session", nullptr, "", {}},
      {"GET", "/api/v1/openapi.json", nullptr, "", {}},
  };
  // Whatever status each case produces, Check requires it to be documented for that route.
  for (const auto& c : cases) {
    const HttpResponse response =
        Call(c.method, c.target, c.token, c.body, c.headers);
    Check(c.method, c.target, response);
  }
  // With failure set, the fake completes every send with this message, so this wake gets the
  // failed-send answer.
  backend_.failure = "No route to host";
  backend_.Advance(10'000);
  Check("POST", "/api/v1/hosts/nas/wake",
        Call("POST", "/api/v1/hosts/nas/wake", kAll));
  // Clearing the failure and moving the clock on lets the later sends succeed.
  backend_.failure.clear();
  backend_.Advance(10'000);
  // A wait answered later, up and not.
  EXPECT_FALSE(Start("POST", "/api/v1/hosts/pc2/wake", kAll, R"({"wait": 9})"));
  // The pointer is copied because the next Start replaces late_.
  const auto up = late_;
  // A probe reporting pc2 up answers the waiting request.
  service_->OnProbe("pc2", true, 1.0);
  ASSERT_EQ(up->size(), 1u);
  Check("POST", "/api/v1/hosts/pc2/wake", up->front());
  EXPECT_FALSE(
      Start("POST", "/api/v1/groups/home/wake", kAll, R"({"wait": 9})"));
  const auto group = late_;
  // Nine seconds on, the fake fires due timers, which answers the group wait of 9.
  backend_.Advance(9000);
  ASSERT_EQ(group->size(), 1u);
  Check("POST", "/api/v1/groups/home/wake", group->front());
  // Too many failures.
  for (int i = 0; i <= kFailuresPerMinute; ++i) {
    Call("GET", "/api/v1/hosts", "guess", "", {}, "203.0.113.5");
  }
  Check("GET", "/api/v1/hosts",
        Call("GET", "/api/v1/hosts", kAll, "", {}, "203.0.113.5"));

  // The events: every one is a StateEvent or a WakeEvent.
  std::vector<std::string> events;
  // Subscribe is called directly, so the request is built by hand the way Start builds it.
  HttpRequest request;
  request.method = "GET";
  request.target = "/api/v1/events";
  request.peer = kPeer;
  HttpResponse refusal;
  // Without a token, Subscribe returns null and fills refusal, which is checked like any other
  // answer.
  EXPECT_EQ(service_->Subscribe(request, nullptr, nullptr, &refusal), nullptr);
  Check("GET", "/api/v1/events", refusal);
  request.headers = {{"authorization", std::string("Bearer ") + kAll}};
  std::unique_ptr<Subscription> stream = service_->Subscribe(
      request, [&](std::string event) { events.push_back(event); }, nullptr,
      nullptr);
  ASSERT_TRUE(stream);
  reached_.insert("/api/v1/events get");
  backend_.Advance(10'000);
  service_->OnProbe("tv", true, 3.5);
  service_->OnProbe("tv", false, std::nullopt);
  Call("POST", "/api/v1/hosts/nas/wake", kAll);
  backend_.failure = "No route to host";
  Call("POST", "/api/v1/hosts/tv/wake", kAll);
  // Four events are expected from the two probe reports and the two wakes above.
  ASSERT_EQ(events.size(), 4u);
  const Json& schemas = doc_["components"]["schemas"];
  for (const std::string& text : events) {
    const Json event = Json::parse(text);
    // An event whose type is "state" is checked against StateEvent, and any other against
    // WakeEvent.
    Validate(schemas[event["type"] == "state" ? "StateEvent" : "WakeEvent"],
             event, text);
  }

  std::set<std::string> documented;
  for (const auto& [path, item] : doc_["paths"].items()) {
    for (const auto& [method, _] : item.items()) {
      // A path item's "parameters" key is shared by its operations and is not an operation itself.
      if (method != "parameters") documented.insert(path + " " + method);
    }
  }
  // Set equality requires that every documented operation was reached by some check above.
  EXPECT_EQ(reached_, documented);
}

// Built in: every file of wold/page/, as it is, with its type; "/" is
// index.html.
TEST_F(ServiceTest, ThePageIsEveryFileOfItsFolderAsItIs) {
  // QITONG_SOURCE_DIR locates the source folder, so the built-in files are compared with what is
  // on disk when the test runs.
  const std::filesystem::path folder =
      std::filesystem::path(QITONG_SOURCE_DIR) / "wold" / "page";
  std::set<std::string> on_disk;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    on_disk.insert(entry.path().lexically_relative(folder).string());
  }
  std::set<std::string> built_in;
  for (const StaticFile& file : PageFiles()) {
    built_in.insert(std::string(file.path));
    // Reading in binary mode avoids newline translation, so the bytes compare exactly.
    std::ifstream in(folder / file.path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(file.body, text.str()) << file.path;
    // Each file must have a specific type rather than a generic octet-stream one.
    EXPECT_FALSE(file.content_type.starts_with("application/octet"))
        << file.path;
  }
  // Comparing the sets catches files missing from the build and built-in files no longer on disk.
  EXPECT_EQ(built_in, on_disk);
  ASSERT_TRUE(on_disk.contains("index.html"));

  // A new service is made with the real page instead of the fixture's kPage.
  ServiceOptions options;
  options.page = PageFiles();
  WakeService service(backend_, options);
  HttpRequest request;
  request.method = "GET";
  request.target = "/";
  request.peer = kPeer;
  std::optional<HttpResponse> index;
  service.Handle(request, [&](HttpResponse r) { index = r; });
  // A static file is expected to be answered within Handle itself.
  ASSERT_TRUE(index);
  EXPECT_EQ(index->status, 200);
  // "/" is served as index.html with that file's type.
  EXPECT_EQ(HeaderOf(*index, "Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(index->body.find("<html"), std::string::npos);
}

}  // namespace
}  // namespace qitong::wold
