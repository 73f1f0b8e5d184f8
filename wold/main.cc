// qitong-wold: wakes the machines of a LAN for authorised clients, over
// HTTP(S) and a phone page, from one always-on machine of that LAN.
#include <glob.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/core/parse.h"
#include "cli/output/language.h"
#include "cli/sys/files.h"
#include "cli/util/translate.h"
#include "wold/core/assets.h"
#include "wold/core/inventory.h"
#include "wold/core/network.h"
#include "wold/core/token_store.h"
#include "wold/core/tokens.h"
#include "wold/core/wake_service.h"
#include "wold/server/server.h"
#include "wold/sys/relay.h"
#include "wold/sys/system_backend.h"

#ifndef QITONG_VERSION
// Without a QITONG_VERSION from the compiler's command line, --version prints "0".
#define QITONG_VERSION "0"
#endif

namespace qitong::wold {
namespace {

namespace net = boost::asio;
using cli::Format;
using cli::Tr;
using cli::TrN;

// Exit codes: 2 for options that cannot be used together or do not parse, 1 for a run that failed
// after its options were accepted; main also returns 1 when an exception escapes.
constexpr int kUsage = 2;
constexpr int kFailed = 1;
// A loopback default, so a server started with no options needs neither TLS nor --insecure-http.
constexpr const char* kDefaultListen = "127.0.0.1:19731";
// Read only when no --hosts is given, by Serve at start and by Reloader on each check.
constexpr const char* kHostsGlob = "/etc/qitong-wol/hosts.d/*.txt";
// Serve refuses any smaller --probe-interval with a usage error.
constexpr int kMinProbeInterval = 5;
// How often the host files and the token file are looked at.
constexpr std::chrono::milliseconds kReloadEvery{2'000};
// 64 shifted left by 20 is 64 × 1,048,576 = 67,108,864 bytes, the limit handed to ReadWholeFile
// for each host file.
constexpr std::size_t kMaxHostFileBytes = std::size_t{64} << 20;

// Writes one line to standard error under the program's name and flushes it at once; errors of the
// write and the flush are ignored.
void Say(const std::string& text) {
  std::string line = "qitong-wold: " + text + "\n";
  // Nowhere to say that standard error failed.
  static_cast<void>(std::fwrite(line.data(), 1, line.size(), stderr));
  static_cast<void>(std::fflush(stderr));
}

// Each line of `lines` as a message of its own.
void SayLines(const std::string& lines) {
  // For "a\n\nb" the loop says "a", skips the empty line, then says "b" once find returns npos,
  // because npos minus start as a length takes the rest of the string. With a trailing newline,
  // start reaches size(), the `<=` lets one empty substring through, and it is skipped.
  std::size_t start = 0;
  while (start <= lines.size()) {
    const std::size_t end = lines.find('\n', start);
    const std::string line = lines.substr(start, end - start);
    if (!line.empty()) Say(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

// One struct for every command: CLI11 writes the flags into it, and each command reads only its
// own fields. name serves both token add and token remove.
struct Options {
  std::string listen = kDefaultListen;
  std::vector<std::string> hosts;
  std::string tokens = std::string(kDefaultTokenFile);
  std::string tls_cert;
  std::string tls_key;
  bool insecure_http = false;
  std::vector<std::string> open_networks;
  int probe_port = 0;
  int probe_interval = 30;
  int relay_udp = 0;
  std::vector<std::string> relay_from;
  // token add
  std::string name;
  std::vector<std::string> groups;
  std::vector<std::string> only_hosts;
  bool read_only = false;
};

// What identifies a file's version: a file replaced by rename has another
// inode, one edited in place another time or size.
struct Stamp {
  // exists false is the stamp of any path stat cannot read. All such stamps compare equal, so a
  // file that stays missing is not read again on each check.
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec mtime{};
  bool operator==(const Stamp& other) const {
    return exists == other.exists && device == other.device &&
           inode == other.inode && size == other.size &&
           mtime.tv_sec == other.mtime.tv_sec &&
           mtime.tv_nsec == other.mtime.tv_nsec;
  }
};

// Any stat failure, not just a missing file, gives the empty stamp. st_mtim carries nanoseconds,
// so two same-size edits within one second still differ where the filesystem keeps sub-second
// times.
Stamp StampOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  return {true, info.st_dev, info.st_ino, info.st_size, info.st_mtim};
}

// No match, or any glob error, gives an empty list. globfree runs either way. Sorting makes the
// load order the same on every call.
std::vector<std::string> Glob(const char* pattern) {
  glob_t found{};
  std::vector<std::string> paths;
  if (::glob(pattern, 0, nullptr, &found) == 0) {
    for (std::size_t i = 0; i < found.gl_pathc; ++i) {
      paths.emplace_back(found.gl_pathv[i]);
    }
  }
  ::globfree(&found);
  std::sort(paths.begin(), paths.end());
  return paths;
}

// LoadInventory gets the paths and a reader; each file is read whole, within kMaxHostFileBytes.
cli::Result<Inventory> ReadHosts(const std::vector<std::string>& paths) {
  return LoadInventory(paths, [](const std::string& path) {
    return cli::sys::ReadWholeFile(path, kMaxHostFileBytes);
  });
}

// The token file, or none yet: a service that only open networks may call.
cli::Result<TokenFile> ReadTokens(const std::string& path, bool at_start) {
  // A missing token file is not an error: the empty TokenFile lets in only callers from open
  // networks. The message appears only at start. If the file disappears while running, Reloader
  // sees its stamp change and installs this empty file, so SetTokens drops every token.
  if (!StampOf(path).exists) {
    if (at_start) {
      Say(Format(Tr("{0} does not exist: no token is accepted until it does "
                    "(qitong-wold token add)"),
                 path));
    }
    return TokenFile{};
  }
  return LoadTokenFile(path, Missing::kRefused);
}

// The host files and the token file, looked at every few seconds: a file
// changed is read again, and one with errors leaves the last good list.
class Reloader {
 public:
  // The stamps are taken here, after Serve has read the same files, so the first Check reads
  // nothing again unless a file changed since.
  Reloader(net::io_context& io, WakeService& service, SystemBackend& backend,
           std::vector<std::string> hosts, std::string tokens)
      : timer_(io),
        service_(service),
        backend_(backend),
        named_hosts_(std::move(hosts)),
        tokens_(std::move(tokens)) {
    host_stamps_ = HostStamps();
    token_stamp_ = StampOf(tokens_);
  }

  // With no --hosts the glob runs on every check. A file added to or removed from hosts.d then
  // changes the stamp map's keys, and that triggers a reload.
  std::vector<std::string> HostPaths() const {
    return named_hosts_.empty() ? Glob(kHostsGlob) : named_hosts_;
  }

  // The timer re-arms itself after each Check, so checks run every kReloadEvery on the
  // io_context's thread and never overlap. Stop cancels the wait; the handler then gets an error
  // code and does not re-arm.
  void Start() {
    timer_.expires_after(kReloadEvery);
    timer_.async_wait([this](const boost::system::error_code& ec) {
      if (ec) return;
      Check();
      Start();
    });
  }
  void Stop() { timer_.cancel(); }

 private:
  std::map<std::string, Stamp> HostStamps() const {
    std::map<std::string, Stamp> stamps;
    for (const std::string& path : HostPaths()) stamps[path] = StampOf(path);
    return stamps;
  }

  // The host files are compared as one map: any path added, removed or restamped reloads them all.
  // New stamps are stored before reading, so a file with errors is not read again until it changes
  // again, and meanwhile the last good inventory stays. hosts() is passed to the backend before
  // the inventory is moved into the service.
  void Check() {
    auto stamps = HostStamps();
    if (stamps != host_stamps_) {
      host_stamps_ = std::move(stamps);
      std::vector<std::string> paths;
      for (const auto& [path, stamp] : host_stamps_) paths.push_back(path);
      auto inventory = ReadHosts(paths);
      if (inventory) {
        const std::size_t count = inventory->hosts().size();
        Say(Format(TrN("host files read again: {0} host",
                       "host files read again: {0} hosts", count),
                   count));
        backend_.SetHosts(inventory->hosts());
        service_.SetInventory(std::move(*inventory));
      } else {
        SayLines(inventory.error());
        Say(Tr("the host files have errors: keeping the last good list"));
      }
    }
    // The token file follows the same order: stamp first, then read, then keep the old tokens on
    // error.
    Stamp stamp = StampOf(tokens_);
    if (!(stamp == token_stamp_)) {
      token_stamp_ = stamp;
      auto tokens = ReadTokens(tokens_, false);
      if (tokens) {
        Say(Format(Tr("{0} read again: {1} tokens"), tokens_,
                   tokens->entries().size()));
        service_.SetTokens(std::move(*tokens));
      } else {
        SayLines(tokens.error());
        Say(Format(Tr("{0} has errors: keeping the last good tokens"),
                   tokens_));
      }
    }
  }

  net::steady_timer timer_;
  WakeService& service_;
  SystemBackend& backend_;
  // Empty means the hosts.d glob is used, as HostPaths shows.
  std::vector<std::string> named_hosts_;
  std::string tokens_;
  std::map<std::string, Stamp> host_stamps_;
  Stamp token_stamp_;
};

// As many descriptors as the system lets this process have: each
// connection is one.
void RaiseDescriptorLimit() {
  // Raises the soft limit to the hard limit. A setrlimit failure is ignored, and the server keeps
  // the old limit.
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 &&
      limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    static_cast<void>(::setrlimit(RLIMIT_NOFILE, &limit));
  }
}

// Every option check returns kUsage before any file is read or socket opened. Failures reading
// files or opening sockets return kFailed.
int Serve(const Options& options) {
  auto endpoint = ParseListenAddress(options.listen);
  if (!endpoint) {
    Say(endpoint.error());
    return kUsage;
  }
  // Comparing the two emptiness tests is true exactly when one of the two files is given without
  // the other.
  if (options.tls_cert.empty() != options.tls_key.empty()) {
    Say(Tr("--tls-cert and --tls-key go together"));
    return kUsage;
  }
  const bool tls = !options.tls_cert.empty();
  const bool loopback = endpoint->address().is_loopback();
  // A network address needs TLS or an explicit --insecure-http. With the latter, a warning is
  // still printed once serving begins.
  if (!loopback && !tls && !options.insecure_http) {
    Say(Format(Tr("{0} is not a loopback address: tokens would cross the "
                  "network in the clear; give --tls-cert and --tls-key, or "
                  "--insecure-http"),
               endpoint->address().to_string()));
    return kUsage;
  }
  if (options.probe_interval < kMinProbeInterval) {
    Say(Format(Tr("--probe-interval is at least {0} seconds"),
               kMinProbeInterval));
    return kUsage;
  }
  // relay_udp 0 means no relay: CLI11's Range check keeps any port given within 1..65535.
  if (options.relay_udp != 0 && options.relay_from.empty()) {
    Say(
        Tr("--relay-udp needs --relay-from: the sources it takes packets "
           "from"));
    return kUsage;
  }
  ServiceOptions service_options;
  // Each --open-network and --relay-from must parse; the first one that does not ends the run with
  // its error.
  for (const std::string& text : options.open_networks) {
    auto network = ParseNetwork(text);
    if (!network) {
      Say(network.error());
      return kUsage;
    }
    service_options.open_networks.push_back(*network);
  }
  std::vector<Network> relay_from;
  for (const std::string& text : options.relay_from) {
    auto network = ParseNetwork(text);
    if (!network) {
      Say(network.error());
      return kUsage;
    }
    relay_from.push_back(*network);
  }
  service_options.page = PageFiles();
  service_options.openapi = OpenApiDocument();

  std::vector<std::string> host_paths =
      options.hosts.empty() ? Glob(kHostsGlob) : options.hosts;
  // No host file is only a warning: with no --hosts, the reloader picks one up once it appears in
  // hosts.d.
  if (host_paths.empty()) {
    Say(Format(Tr("no host file ({0}): no host to wake until one is there"),
               kHostsGlob));
  }
  // Errors in the host files or the token file end the run at start, whereas a reload keeps the
  // last good copy.
  auto inventory = ReadHosts(host_paths);
  if (!inventory) {
    SayLines(inventory.error());
    return kFailed;
  }
  auto tokens = ReadTokens(options.tokens, true);
  if (!tokens) {
    SayLines(tokens.error());
    return kFailed;
  }

  RaiseDescriptorLimit();
  // The hint 1 tells Asio that one thread runs this context: the io.run() call below.
  net::io_context io(1);
  ProbeSettings probes;
  if (options.probe_port != 0) {
    // 0 means --probe-port was not given, and ProbeSettings keeps its own default.
    probes.port = static_cast<std::uint16_t>(options.probe_port);
  }
  // The default of 30 seconds gives 30,000 ms. Widening to int64 before multiplying keeps large
  // values from overflowing int.
  probes.interval_ms = std::int64_t{options.probe_interval} * 1000;
  SystemBackend backend(io, probes);
  WakeService service(backend, service_options);
  // Copied, not moved: inventory->hosts() is still read below for the backend and the start-up
  // count.
  service.SetInventory(*inventory);
  service.SetTokens(std::move(*tokens));
  backend.SetHosts(inventory->hosts());

  std::optional<TlsFiles> tls_files;
  if (tls) tls_files = TlsFiles{options.tls_cert, options.tls_key};
  // A failure here ends the run with kFailed before probing or the relay starts.
  auto server = Server::Open(io, service, *endpoint, ServerLimits{}, tls_files);
  if (!server) {
    Say(server.error());
    return kFailed;
  }
  // Each probe result goes to service.OnProbe. Failing to start probing is not fatal.
  if (auto started = backend.Start([&service](std::string_view name, bool up,
                                              std::optional<double> rtt) {
        service.OnProbe(name, up, rtt);
      });
      !started) {
    // Wakes still work; nothing is known of the hosts' states.
    Say(Format(Tr("{0}; every host's state stays unknown"), started.error()));
  }
  std::unique_ptr<UdpRelay> relay;
  if (options.relay_udp != 0) {
    auto opened =
        UdpRelay::Open(io, static_cast<std::uint16_t>(options.relay_udp),
                       relay_from, service, backend);
    if (!opened) {
      Say(opened.error());
      return kFailed;
    }
    relay = std::move(*opened);
  }
  if (!loopback && !tls) {
    Say(
        Tr("warning: plain HTTP on a network address: tokens and cookies "
           "cross the network in the clear"));
  }
  // Given options.hosts rather than host_paths, so that with no --hosts it keeps globbing and sees
  // new files.
  Reloader reloader(io, service, backend, options.hosts, options.tokens);
  reloader.Start();
  (*server)->Start();
  const auto where = (*server)->local_endpoint();
  const std::size_t hosts_count = inventory->hosts().size();
  Say(Format(TrN("listening on {0} ({1}), {2} host",
                 "listening on {0} ({1}), {2} hosts", hosts_count),
             where.address().is_v6() ? "[" + where.address().to_string() +
                                           "]:" + std::to_string(where.port())
                                     : where.address().to_string() + ":" +
                                           std::to_string(where.port()),
             tls ? "https" : "http", hosts_count));

  // On SIGINT or SIGTERM each part is stopped, and io.stop() makes io.run() return.
  net::signal_set signals(io, SIGINT, SIGTERM);
  signals.async_wait([&](const boost::system::error_code& ec, int) {
    if (ec) return;
    Say(Tr("stopping"));
    reloader.Stop();
    if (relay) relay->Stop();
    (*server)->Stop();
    backend.Stop();
    io.stop();
  });
  // The stops after io.run() also cover a return in which the signal handler did not run.
  io.run();
  (*server)->Stop();
  backend.Stop();
  return 0;
}

// The new token is printed once on standard output. A failed flush, for example to a closed pipe,
// returns kFailed, so a caller can tell that the token was not delivered.
int TokenAdd(const Options& options) {
  TokenAddRequest request;
  request.name = options.name;
  request.groups = options.groups;
  request.hosts = options.only_hosts;
  request.read_only = options.read_only;
  auto token = RunTokenAdd(options.tokens, request);
  if (!token) {
    SayLines(token.error());
    return kFailed;
  }
  std::printf("%s\n", token->c_str());
  return std::fflush(stdout) == 0 ? 0 : kFailed;
}

// Prints each line RunTokenList returns. Like TokenAdd, the exit code depends on the flush of
// standard output.
int TokenList(const Options& options) {
  auto lines = RunTokenList(options.tokens);
  if (!lines) {
    SayLines(lines.error());
    return kFailed;
  }
  for (const std::string& line : *lines) std::printf("%s\n", line.c_str());
  return std::fflush(stdout) == 0 ? 0 : kFailed;
}

// Nothing is printed on success. Errors go to standard error with kFailed.
int TokenRemove(const Options& options) {
  auto removed = RunTokenRemove(options.tokens, options.name);
  if (!removed) {
    SayLines(removed.error());
    return kFailed;
  }
  return 0;
}

// Builds the command line, parses it, and dispatches to one token command or else to Serve. Parse
// errors return kUsage; help and version leave through app.exit.
int Run(int argc, char** argv) {
  cli::InstallTranslation();
  Options options;
  CLI::App app(Tr("Wakes the machines of a LAN for authorised clients, over "
                  "HTTP(S), a phone page and a UDP relay."),
               "qitong-wold");
  app.set_version_flag("--version", QITONG_VERSION);
  app.add_option("--listen", options.listen,
                 Tr("ADDRESS:PORT to accept connections on (default "
                    "127.0.0.1:19731)"));
  app.add_option("--hosts", options.hosts,
                 Tr("a host file, MAC NAME [DESTINATION] a line; repeatable "
                    "(default /etc/qitong-wol/hosts.d/*.txt)"));
  app.add_option("--tokens", options.tokens,
                 Tr("the token file (default /etc/qitong-wol/tokens)"));
  app.add_option("--tls-cert", options.tls_cert,
                 Tr("the certificate chain to serve HTTPS with, PEM"));
  app.add_option("--tls-key", options.tls_key,
                 Tr("the certificate's private key, PEM"));
  app.add_flag("--insecure-http", options.insecure_http,
               Tr("allow plain HTTP on a network address"));
  app.add_option("--open-network", options.open_networks,
                 Tr("callers from this CIDR block need no token; repeatable"));
  app.add_option("--probe-port", options.probe_port,
                 Tr("probe hosts with TCP to this port, not ICMP echo"))
      ->check(CLI::Range(1, 65535));
  app.add_option("--probe-interval", options.probe_interval,
                 Tr("seconds between a host's probes (at least 5, default "
                    "30)"));
  app.add_option("--relay-udp", options.relay_udp,
                 Tr("relay Magic Packets arriving on this UDP port"))
      ->check(CLI::Range(1, 65535));
  app.add_option("--relay-from", options.relay_from,
                 Tr("a CIDR block the relay takes packets from; repeatable"));

  CLI::App* token = app.add_subcommand("token", Tr("edit the token file"));
  // A bare "qitong-wold token" is a parse error, since exactly one of add, list or remove is
  // required.
  token->require_subcommand(1);
  CLI::App* add = token->add_subcommand(
      "add", Tr("make a new token, print it once and keep its hash"));
  add->add_option("NAME", options.name, Tr("the token's name"))->required();
  add->add_option("--group", options.groups,
                  Tr("a group it may see and wake; repeatable"));
  add->add_option("--host", options.only_hosts,
                  Tr("a host it may see and wake; repeatable"));
  add->add_flag("--read-only", options.read_only, Tr("it may see, never wake"));
  CLI::App* list =
      token->add_subcommand("list", Tr("the tokens' names and scopes"));
  CLI::App* remove = token->add_subcommand("remove", Tr("remove a token"));
  remove->add_option("NAME", options.name, Tr("the token's name"))->required();
  // --tokens is repeated on each subcommand so it can follow the subcommand's name, as in
  // "qitong-wold token list --tokens ./t".
  for (CLI::App* command : {add, list, remove}) {
    command->add_option("--tokens", options.tokens,
                        Tr("the token file (default /etc/qitong-wol/tokens)"));
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    Say(e.what());
    return kUsage;
  }
  // Only one of these can be parsed. With no token subcommand, the process serves.
  if (add->parsed()) return TokenAdd(options);
  if (list->parsed()) return TokenList(options);
  if (remove->parsed()) return TokenRemove(options);
  return Serve(options);
}

}  // namespace
}  // namespace qitong::wold

// Results carry errors everywhere else, so the catch here only prints an escaped exception's
// message and returns 1.
int main(int argc, char** argv) {
  // Errors are results throughout; what escapes is a library's (memory
  // gone, say), and ends the program with one line.
  try {
    return qitong::wold::Run(argc, argv);
  } catch (const std::exception& e) {
    qitong::wold::Say(e.what());
    return 1;
  }
}
