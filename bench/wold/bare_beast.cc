// The floor for qitong-wold's request rate: the same library (Beast over
// Asio, one thread) answering every request with a fixed body, nothing
// else: no limits, no routes, no credentials.
//
//   bare_beast ADDRESS PORT BODY_FILE     prints "listening on PORT"
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {

// Serves one connection: Read parses a request, Write answers it with the fixed body, and the pair
// repeats while the request asks for keep-alive. Each pending handler holds a shared_ptr to the
// session, so the session lives exactly as long as some read or write is outstanding. There are no
// timeouts: an idle peer keeps its session open.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, const std::string& body)
      : stream_(std::move(socket)), body_(body) {}
  void Read() {
    // Cleared so that no header or body of the previous request carries over. buffer_ is kept,
    // because it may already hold the start of a pipelined next request.
    request_ = {};
    http::async_read(
        stream_, buffer_, request_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) {
          // On any error, including the peer closing, no new operation is started, so the last
          // shared_ptr goes and the session is destroyed.
          if (ec) return;
          self->Write();
        });
  }

 private:
  void Write() {
    response_ = {};
    response_.version(request_.version());
    response_.result(http::status::ok);
    response_.set(http::field::content_type, "application/json");
    response_.body() = body_;
    response_.keep_alive(request_.keep_alive());
    // Sets Content-Length from the body, which a keep-alive client needs to find the end of the
    // response.
    response_.prepare_payload();
    http::async_write(
        stream_, response_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) {
          // The response's keep-alive mirrors the request's, so a closing client ends the session
          // here.
          if (ec || !self->response_.keep_alive()) return;
          self->Read();
        });
  }

  beast::tcp_stream stream_;
  // Refers to main's string, which is declared before the io_context and so outlives every
  // session.
  const std::string& body_;
  beast::flat_buffer buffer_;
  http::request<http::string_body> request_;
  http::response<http::string_body> response_;
};

// Re-arms after every completion, failed or not, so that one bad accept does not stop the server.
// The acceptor and body are captured by reference and both live in main.
void Accept(tcp::acceptor& acceptor, const std::string& body) {
  acceptor.async_accept([&](beast::error_code ec, tcp::socket socket) {
    if (!ec) std::make_shared<Session>(std::move(socket), body)->Read();
    Accept(acceptor, body);
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: " << argv[0] << " ADDRESS PORT BODY_FILE\n";
    return 2;
  }
  std::ifstream file(argv[3], std::ios::binary);
  std::stringstream contents;
  contents << file.rdbuf();
  const std::string body = contents.str();
  // The hint of 1 matches io.run() being called on the main thread only.
  net::io_context io(1);
  tcp::acceptor acceptor(
      io, tcp::endpoint(net::ip::make_address(argv[1]),
                        static_cast<unsigned short>(std::stoi(argv[2]))));
  Accept(acceptor, body);
  // Prints the bound port, so PORT 0 reports the one the kernel chose. endl flushes, so a script
  // reading the pipe sees the line at once.
  std::cout << "listening on " << acceptor.local_endpoint().port() << std::endl;
  io.run();
  return 0;
}
