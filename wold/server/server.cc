#include "wold/server/server.h"

#include <openssl/ssl.h>

#include <algorithm>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <cctype>
#include <charconv>
#include <nlohmann/json.hpp>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "cli/util/translate.h"

namespace qitong::wold {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using beast::error_code;

namespace {

constexpr std::string_view kEventsPath = "/api/v1/events";
constexpr std::string_view kHeartbeat = ": keep-alive\n\n";
// What a closing connection still reads and throws away, so that the
// client gets the last response rather than a reset.
constexpr milliseconds kLingerTime{2'000};
constexpr std::size_t kLingerBytes = std::size_t{64} * 1024;
// An event stream's client has nothing to say.
constexpr std::size_t kStreamInputBytes = std::size_t{4} * 1024;
// An accept that fails (no descriptor left) is tried again after this.
constexpr milliseconds kAcceptRetry{100};

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return lower;
}

// IPv4 as dotted quads, also when it came through an IPv6 socket.
std::string PeerText(const net::ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    return net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6())
        .to_string();
  }
  return address.to_string();
}

// Every response's own headers, and the API's no-store.
template <typename Fields>
void AddCommonHeaders(Fields& fields, bool api) {
  fields.set("Content-Security-Policy", "default-src 'self'");
  fields.set("X-Content-Type-Options", "nosniff");
  if (api && fields.find(http::field::cache_control) == fields.end()) {
    fields.set(http::field::cache_control, "no-store");
  }
}

HttpResponse ErrorResponse(int status, std::string_view error) {
  HttpResponse response;
  response.status = status;
  response.headers.emplace_back("Content-Type", "application/json");
  response.body = nlohmann::json{{"error", error}}.dump() + "\n";
  return response;
}

// "data: ...\n" for each line of the event's JSON (one, as dumped), then
// the blank line that ends the event.
std::string EventFrame(std::string_view json) {
  std::string frame;
  frame.reserve(json.size() + 8);
  std::size_t start = 0;
  while (true) {
    const std::size_t end = json.find('\n', start);
    frame += "data: ";
    frame += json.substr(start, end - start);
    frame += '\n';
    if (end == std::string_view::npos || end + 1 == json.size()) break;
    start = end + 1;
  }
  frame += '\n';
  return frame;
}

bool IsApiTarget(std::string_view target) {
  return target.substr(0, 5) == "/api/" || target == "/api";
}

std::string_view PathOf(std::string_view target) {
  return target.substr(0, target.find('?'));
}

class SessionBase {
 public:
  virtual ~SessionBase() = default;
  virtual void Abort() = 0;
  // Closed to make room for another address: its place is free at once.
  virtual void Evict() = 0;
  virtual const std::string& address() const = 0;
  // Waiting for a request's first byte (a new connection, or kept alive
  // after an answer), not reading one, answering one or streaming.
  bool idle() const { return idle_; }
  std::chrono::steady_clock::time_point idle_since() const {
    return idle_since_;
  }

 protected:
  void SetIdle(bool idle) {
    idle_ = idle;
    if (idle) idle_since_ = std::chrono::steady_clock::now();
  }

 private:
  bool idle_ = false;
  std::chrono::steady_clock::time_point idle_since_;
};

}  // namespace

struct Server::State : std::enable_shared_from_this<Server::State> {
  State(net::io_context& context, Service& s, const ServerLimits& l)
      : io(context), service(s), limits(l), acceptor(context), retry(context) {}

  net::io_context& io;
  Service& service;
  ServerLimits limits;
  std::optional<ssl::context> tls;
  tcp::acceptor acceptor;
  net::steady_timer retry;
  bool stopped = false;
  int open = 0;
  std::uint64_t refused = 0;
  std::uint64_t streams = 0;
  std::unordered_map<std::string, int> per_address;
  std::unordered_set<SessionBase*> sessions;

  void Accept();
  void OnAccept(error_code ec, tcp::socket socket);
  bool EvictIdle();
};

namespace {

// One counted connection: the counts go down when it goes.
class Ticket {
 public:
  Ticket(std::shared_ptr<Server::State> state, std::string address)
      : state_(std::move(state)), address_(std::move(address)) {
    ++state_->open;
    ++state_->per_address[address_];
  }
  ~Ticket() { Release(); }
  // The counts go down now, though the connection's last handlers run
  // later.
  void Release() {
    if (released_) return;
    released_ = true;
    --state_->open;
    auto it = state_->per_address.find(address_);
    if (it != state_->per_address.end() && --it->second <= 0) {
      state_->per_address.erase(it);
    }
  }
  Ticket(const Ticket&) = delete;
  Ticket& operator=(const Ticket&) = delete;
  const std::string& address() const { return address_; }
  Server::State& state() { return *state_; }

 private:
  std::shared_ptr<Server::State> state_;
  std::string address_;
  bool released_ = false;
};

// One connection, plain or TLS: requests in turn, each answered before
// the next is read, until one of them becomes an event stream.
template <typename Stream>
class Session : public SessionBase,
                public std::enable_shared_from_this<Session<Stream>> {
 public:
  Session(Stream stream, std::unique_ptr<Ticket> ticket, bool tls)
      : stream_(std::move(stream)),
        ticket_(std::move(ticket)),
        state_(ticket_->state()),
        limits_(state_.limits),
        heartbeat_(state_.io),
        tls_(tls) {
    state_.sessions.insert(this);
  }
  ~Session() override {
    if (streaming_) --state_.streams;
    state_.sessions.erase(this);
  }

  void Start() {
    // The first request's time counts from the connection's start.
    Lowest().expires_after(limits_.request_time);
    SetIdle(true);
    if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
      AwaitFirstByte();
    } else {
      stream_.async_handshake(ssl::stream_base::server,
                              [self = this->shared_from_this()](error_code ec) {
                                if (ec) return self->Abort();
                                self->AwaitFirstByte();
                              });
    }
  }

  void Abort() override {
    if (aborted_) return;
    aborted_ = true;
    SetIdle(false);
    subscription_.reset();
    heartbeat_.cancel();
    Lowest().close();
  }

  void Evict() override {
    Abort();
    ticket_->Release();
  }

  const std::string& address() const override { return ticket_->address(); }

 private:
  beast::tcp_stream& Lowest() { return beast::get_lowest_layer(stream_); }
  auto Self() { return this->shared_from_this(); }

  // Waits, idle, for the next request's first byte; its time starts there.
  void AwaitRequest() {
    if (buffer_.size() > 0) {
      Lowest().expires_after(limits_.request_time);
      return ReadHeader();
    }
    Lowest().expires_after(limits_.idle_time);
    SetIdle(true);
    stream_.async_read_some(
        buffer_.prepare(limits_.header_bytes),
        [self = Self()](error_code ec, std::size_t n) {
          self->SetIdle(false);
          if (ec) return self->Abort();
          self->buffer_.commit(n);
          self->Lowest().expires_after(self->limits_.request_time);
          self->ReadHeader();
        });
  }

  // A new connection's first byte, within the time the connection's
  // first request has from its start: until it comes, the connection is
  // idle and may make room for another.
  void AwaitFirstByte() {
    stream_.async_read_some(buffer_.prepare(1),
                            [self = Self()](error_code ec, std::size_t n) {
                              self->SetIdle(false);
                              if (ec) return self->Abort();
                              self->buffer_.commit(n);
                              self->ReadHeader();
                            });
  }

  void ReadHeader() {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(limits_.header_bytes));
    parser_->body_limit(limits_.body_bytes);
    header_bytes_ = 0;
    ReadMoreHeader();
  }

  // The parser's own header limit bounds only what it holds unparsed: the
  // fields it has parsed already leave its buffer. So the whole header's
  // bytes are counted here, read by read, against the limit.
  void ReadMoreHeader() {
    http::async_read_some(
        stream_, buffer_, *parser_,
        [self = Self()](error_code ec, std::size_t parsed) {
          self->header_bytes_ += parsed;
          if (!ec && self->header_bytes_ > self->limits_.header_bytes) {
            ec = http::error::header_limit;
          }
          if (!ec && !self->parser_->is_header_done()) {
            return self->ReadMoreHeader();
          }
          self->OnHeader(ec);
        });
  }

  void OnHeader(error_code ec) {
    if (ec) return OnReadError(ec);
    auto& request = parser_->get();
    if (parser_->is_done()) return Dispatch();
    if (beast::iequals(request[http::field::expect], "100-continue")) {
      continue_.emplace(http::status::continue_, request.version());
      http::async_write(stream_, *continue_,
                        [self = Self()](error_code e, std::size_t) {
                          if (e) return self->Abort();
                          self->ReadBody();
                        });
      return;
    }
    ReadBody();
  }

  void ReadBody() {
    http::async_read(stream_, buffer_, *parser_,
                     [self = Self()](error_code ec, std::size_t) {
                       if (ec) return self->OnReadError(ec);
                       self->Dispatch();
                     });
  }

  // Too large or not HTTP: answered, then closed. Gone or too slow:
  // closed.
  void OnReadError(error_code ec) {
    if (ec == http::error::header_limit) {
      return Refuse(431, "request headers too large");
    }
    if (ec == http::error::body_limit) {
      return Refuse(413, "request body too large");
    }
    if (ec.category() ==
            http::make_error_code(http::error::header_limit).category() &&
        ec != http::error::end_of_stream &&
        ec != http::error::partial_message) {
      return Refuse(400, "not an HTTP/1.1 request");
    }
    Abort();
  }

  void Refuse(int status, std::string_view why) {
    keep_alive_ = false;
    head_request_ = false;
    api_ = true;
    version_ = 11;
    Respond(ErrorResponse(status, why));
  }

  HttpRequest MakeRequest() {
    auto& message = parser_->get();
    HttpRequest request;
    request.method = message.method_string();
    request.target = message.target();
    for (const auto& field : message) {
      request.headers.emplace_back(Lower(field.name_string()),
                                   std::string(field.value()));
    }
    request.body = std::move(message.body());
    request.peer = ticket_->address();
    request.tls = tls_;
    return request;
  }

  void Dispatch() {
    auto& message = parser_->get();
    keep_alive_ = message.keep_alive();
    version_ = message.version();
    head_request_ = message.method() == http::verb::head;
    const HttpRequest request = MakeRequest();
    api_ = IsApiTarget(request.target);
    parser_.reset();
    // The service may take its time (a wake that waits for its host).
    Lowest().expires_never();
    if (request.method == "GET" && PathOf(request.target) == kEventsPath) {
      return StartStream(request);
    }
    auto answered = std::make_shared<bool>(false);
    state_.service.Handle(request,
                          [self = Self(), answered](HttpResponse response) {
                            if (*answered) return;
                            *answered = true;
                            self->Respond(std::move(response));
                          });
  }

  void Respond(HttpResponse answer) {
    if (aborted_) return;
    response_.emplace();
    auto& response = *response_;
    response.version(version_);
    response.result(static_cast<unsigned>(answer.status));
    for (auto& [name, value] : answer.headers) response.set(name, value);
    AddCommonHeaders(response, api_);
    response.body() = std::move(answer.body);
    response.keep_alive(keep_alive_ && !state_.stopped);
    response.prepare_payload();
    // HEAD: the length of what GET would get, and no body.
    if (head_request_) response.body().clear();
    Lowest().expires_after(limits_.write_time);
    http::async_write(
        stream_, response,
        [self = Self()](error_code ec, std::size_t) { self->OnWritten(ec); });
  }

  void OnWritten(error_code ec) {
    const bool again = response_ && response_->keep_alive();
    response_.reset();
    if (ec) return Abort();
    if (!again) return Linger();
    AwaitRequest();
  }

  // Closes our side, then reads what the client still sends until it
  // closes too (or for a short while), so that it reads the response.
  void Linger() {
    error_code ignored;
    Lowest().socket().shutdown(tcp::socket::shutdown_send, ignored);
    Lowest().expires_after(kLingerTime);
    Drain();
  }
  void Drain() {
    Lowest().async_read_some(net::buffer(drain_),
                             [self = Self()](error_code ec, std::size_t n) {
                               self->drained_ += n;
                               if (ec || self->drained_ > kLingerBytes)
                                 return self->Abort();
                               self->Drain();
                             });
  }

  // GET /api/v1/events: the service says yes (a stream that stays open)
  // or no (its refusal, then closed).
  void StartStream(const HttpRequest& request) {
    HttpResponse refusal;
    std::weak_ptr<Session> weak = Self();
    auto subscription = state_.service.Subscribe(
        request,
        [weak](const std::string& json) {
          if (auto self = weak.lock()) self->Queue(EventFrame(json));
        },
        [weak] {
          // Not from inside the service's call, which may be going
          // through its subscribers.
          if (auto self = weak.lock()) {
            net::post(self->state_.io, [self] { self->EndStream(); });
          }
        },
        &refusal);
    if (!subscription) {
      pending_.clear();
      keep_alive_ = false;
      return Respond(std::move(refusal));
    }
    subscription_ = std::move(subscription);
    streaming_ = true;
    ++state_.streams;
    head_.emplace(http::status::ok, version_);
    head_->set(http::field::content_type, "text/event-stream");
    AddCommonHeaders(*head_, true);
    head_->keep_alive(false);
    head_->chunked(true);
    head_serializer_.emplace(*head_);
    writing_ = true;
    Lowest().expires_never();
    http::async_write_header(stream_, *head_serializer_,
                             [self = Self()](error_code ec, std::size_t) {
                               self->writing_ = false;
                               if (ec) return self->Abort();
                               self->head_written_ = true;
                               self->ReadStreamInput();
                               self->Heartbeat();
                               self->Flush();
                             });
  }

  void Queue(const std::string& frame) {
    if (aborted_ || dropping_ || ending_) return;
    pending_ += frame;
    if (pending_.size() > limits_.stream_backlog_bytes) {
      // A client that does not read: dropped, but not from inside the
      // service's own call, which may be going through its subscribers.
      dropping_ = true;
      pending_.clear();
      net::post(state_.io, [self = Self()] { self->Abort(); });
      return;
    }
    Flush();
  }

  // The service ended the stream: what is queued goes, then the last
  // chunk, then the connection closes.
  void EndStream() {
    if (aborted_ || ending_) return;
    ending_ = true;
    subscription_.reset();
    heartbeat_.cancel();
    Flush();
  }

  void Flush() {
    if (!head_written_ || writing_ || aborted_) return;
    if (pending_.empty()) {
      if (ending_ && !last_sent_) {
        last_sent_ = true;
        writing_ = true;
        Lowest().expires_after(limits_.write_time);
        net::async_write(stream_, http::make_chunk_last(),
                         [self = Self()](error_code ec, std::size_t) {
                           self->writing_ = false;
                           if (ec) return self->Abort();
                           // The stream's reader goes on until the client
                           // closes too, or for a short while.
                           error_code ignored;
                           self->Lowest().socket().shutdown(
                               tcp::socket::shutdown_send, ignored);
                           self->Lowest().expires_after(kLingerTime);
                         });
      }
      return;
    }
    out_.swap(pending_);
    pending_.clear();
    writing_ = true;
    write_started_ = std::chrono::steady_clock::now();
    net::async_write(stream_, http::make_chunk(net::buffer(out_)),
                     [self = Self()](error_code ec, std::size_t) {
                       self->writing_ = false;
                       self->out_.clear();
                       if (ec) return self->Abort();
                       self->Flush();
                     });
  }

  // The client of a stream only ever closes it.
  void ReadStreamInput() {
    stream_.async_read_some(net::buffer(drain_),
                            [self = Self()](error_code ec, std::size_t n) {
                              self->drained_ += n;
                              if (ec || self->drained_ > kStreamInputBytes)
                                return self->Abort();
                              self->ReadStreamInput();
                            });
  }

  // A comment now and then keeps proxies from closing an idle stream; a
  // write that has not gone through since the last one means a client
  // that reads nothing, which is dropped.
  void Heartbeat() {
    heartbeat_.expires_after(limits_.heartbeat);
    heartbeat_.async_wait([self = Self()](error_code ec) {
      if (ec || self->aborted_ || self->ending_) return;
      if (self->writing_ &&
          std::chrono::steady_clock::now() - self->write_started_ >=
              self->limits_.heartbeat) {
        return self->Abort();
      }
      self->Queue(std::string(kHeartbeat));
      self->Heartbeat();
    });
  }

  Stream stream_;
  std::unique_ptr<Ticket> ticket_;
  Server::State& state_;
  const ServerLimits& limits_;
  net::steady_timer heartbeat_;
  const bool tls_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::size_t header_bytes_ = 0;  // of the request being read, so far
  std::optional<http::response<http::empty_body>> continue_;
  std::optional<http::response<http::string_body>> response_;
  bool keep_alive_ = false;
  bool head_request_ = false;
  bool api_ = false;
  unsigned version_ = 11;
  bool aborted_ = false;
  bool ending_ = false;  // the service ended the stream
  bool last_sent_ = false;
  std::array<char, 4096> drain_{};
  std::size_t drained_ = 0;
  // The event stream.
  std::unique_ptr<Subscription> subscription_;
  std::optional<http::response<http::empty_body>> head_;
  std::optional<http::response_serializer<http::empty_body>> head_serializer_;
  bool streaming_ = false;
  bool head_written_ = false;
  bool writing_ = false;
  bool dropping_ = false;
  std::chrono::steady_clock::time_point write_started_;
  std::string pending_;
  std::string out_;
};

}  // namespace

void Server::State::Accept() {
  if (stopped) return;
  acceptor.async_accept(
      [self = shared_from_this()](error_code ec, tcp::socket socket) {
        self->OnAccept(ec, std::move(socket));
      });
}

void Server::State::OnAccept(error_code ec, tcp::socket socket) {
  if (stopped || ec == net::error::operation_aborted) return;
  if (ec) {
    // Out of descriptors, most likely: try again in a while rather than
    // spin.
    retry.expires_after(kAcceptRetry);
    retry.async_wait([self = shared_from_this()](error_code e) {
      if (!e) self->Accept();
    });
    return;
  }
  error_code peer_error;
  const tcp::endpoint peer = socket.remote_endpoint(peer_error);
  if (peer_error) return Accept();
  std::string address = PeerText(peer.address());
  auto it = per_address.find(address);
  const int from_address = it == per_address.end() ? 0 : it->second;
  if (from_address >= limits.connections_per_address ||
      (open >= limits.connections && !EvictIdle())) {
    ++refused;
    // A reset at once: nothing of it stays behind on this side.
    error_code ignored;
    socket.set_option(net::socket_base::linger(true, 0), ignored);
    socket.close(ignored);
    return Accept();
  }
  error_code ignored;
  socket.set_option(tcp::no_delay(true), ignored);
  auto ticket =
      std::make_unique<Ticket>(shared_from_this(), std::move(address));
  if (tls) {
    using TlsStream = beast::ssl_stream<beast::tcp_stream>;
    std::make_shared<Session<TlsStream>>(
        TlsStream(beast::tcp_stream(std::move(socket)), *tls),
        std::move(ticket), true)
        ->Start();
  } else {
    std::make_shared<Session<beast::tcp_stream>>(
        beast::tcp_stream(std::move(socket)), std::move(ticket), false)
        ->Start();
  }
  Accept();
}

// Full: the idle connection that has waited longest, from the address
// that holds the most, makes room, so that many idle connections never
// keep out another address.
bool Server::State::EvictIdle() {
  SessionBase* victim = nullptr;
  int victim_count = 0;
  for (SessionBase* session : sessions) {
    if (!session->idle()) continue;
    auto it = per_address.find(session->address());
    const int count = it == per_address.end() ? 0 : it->second;
    if (victim == nullptr || count > victim_count ||
        (count == victim_count &&
         session->idle_since() < victim->idle_since())) {
      victim = session;
      victim_count = count;
    }
  }
  if (victim == nullptr) return false;
  victim->Evict();
  return true;
}

namespace {

cli::Result<ssl::context> MakeTlsContext(const TlsFiles& files) {
  ssl::context context(ssl::context::tls_server);
  context.set_options(ssl::context::default_workarounds |
                      ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                      ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 |
                      ssl::context::single_dh_use);
  SSL_CTX_set_min_proto_version(context.native_handle(), TLS1_2_VERSION);
  error_code ec;
  context.use_certificate_chain_file(files.certificate, ec);
  if (ec) {
    return cli::Fail(
        cli::Format(cli::Tr("cannot use {0} as the certificate: {1}"),
                    files.certificate, ec.message()));
  }
  context.use_private_key_file(files.key, ssl::context::pem, ec);
  if (ec) {
    return cli::Fail(cli::Format(cli::Tr("cannot use {0} as the key: {1}"),
                                 files.key, ec.message()));
  }
  return context;
}

}  // namespace

cli::Result<std::unique_ptr<Server>> Server::Open(
    net::io_context& io, Service& service, const tcp::endpoint& endpoint,
    const ServerLimits& limits, const std::optional<TlsFiles>& tls) {
  auto state = std::make_shared<State>(io, service, limits);
  if (tls) {
    auto context = MakeTlsContext(*tls);
    if (!context) return cli::Fail(context.error());
    state->tls.emplace(std::move(*context));
  }
  const std::string where = endpoint.address().is_v6()
                                ? "[" + endpoint.address().to_string() +
                                      "]:" + std::to_string(endpoint.port())
                                : endpoint.address().to_string() + ":" +
                                      std::to_string(endpoint.port());
  error_code ec;
  auto& acceptor = state->acceptor;
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    return cli::Fail(
        cli::Format(cli::Tr("cannot listen on {0}: {1}"), where, ec.message()));
  }
  return std::unique_ptr<Server>(new Server(std::move(state)));
}

Server::Server(std::shared_ptr<State> state) : state_(std::move(state)) {}

Server::~Server() { Stop(); }

void Server::Start() { state_->Accept(); }

void Server::Stop() {
  if (state_->stopped) return;
  state_->stopped = true;
  error_code ignored;
  state_->acceptor.close(ignored);
  state_->retry.cancel();
  // Abort may end a session's last operation; the set changes under it.
  std::vector<SessionBase*> sessions(state_->sessions.begin(),
                                     state_->sessions.end());
  for (SessionBase* session : sessions) {
    if (state_->sessions.contains(session)) session->Abort();
  }
}

tcp::endpoint Server::local_endpoint() const {
  error_code ignored;
  return state_->acceptor.local_endpoint(ignored);
}

ServerCounts Server::counts() const {
  return {state_->open, state_->refused, state_->streams};
}

cli::Result<tcp::endpoint> ParseListenAddress(const std::string& text) {
  const auto wrong = [&] {
    return cli::Fail(cli::Format(
        cli::Tr("{0} is not an address and port (ADDRESS:PORT, [IPv6]:PORT)"),
        text));
  };
  const std::string_view view = text;
  std::string host;
  std::string_view port;
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string::npos || close + 1 >= text.size() ||
        text[close + 1] != ':') {
      return wrong();
    }
    host = text.substr(1, close - 1);
    port = view.substr(close + 2);
  } else {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || text.find(':') != colon) return wrong();
    host = text.substr(0, colon);
    port = view.substr(colon + 1);
  }
  unsigned number = 0;
  const auto [end, ec] =
      std::from_chars(port.data(), port.data() + port.size(), number);
  if (port.empty() || ec != std::errc{} || end != port.data() + port.size() ||
      number > 65535) {
    return wrong();
  }
  error_code parse_error;
  const auto address = net::ip::make_address(host, parse_error);
  if (parse_error || host.empty()) return wrong();
  // Brackets for IPv6 alone, as in URLs.
  if (address.is_v6() != (text.front() == '[')) return wrong();
  return tcp::endpoint(address, static_cast<std::uint16_t>(number));
}

}  // namespace qitong::wold
