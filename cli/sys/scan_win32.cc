// scan on Windows: the IP Helper's SendARP for each address asked. It
// blocks until the address answers or Windows gives up (seconds), so a few
// worker threads carry the requests and Wait hands over what they heard.
#include "cli/sys/win32_support.h"
// clang-format off
#include <ws2tcpip.h>
// clang-format on

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "cli/sys/clock.h"
#include "cli/sys/scan.h"
#include "cli/sys/sockaddr.h"
#include "cli/util/translate.h"

namespace qitong::cli::sys {
namespace {

// SendARP calls at once: enough for a /24 at scan's pace, few enough that
// a subnet of silent addresses does not become a crowd of threads.
constexpr int kWorkers = 8;

// What the scanner and its workers share. The workers own it with the
// scanner: one still inside SendARP when the scanner goes finds it there,
// and ends without anyone waiting for it.
struct Shared {
  std::mutex mutex;
  std::condition_variable asked;    // work for the workers, or stopping
  std::condition_variable replied;  // a reply for Wait
  std::deque<std::uint32_t> addresses;
  std::vector<ScanReply> replies;
  bool stopping = false;
  bool unsupported = false;  // SendARP said so: no reply will ever come
};

void Work(const std::shared_ptr<Shared>& shared, std::uint32_t source) {
  for (;;) {
    std::uint32_t address = 0;
    {
      std::unique_lock lock(shared->mutex);
      shared->asked.wait(
          lock, [&] { return shared->stopping || !shared->addresses.empty(); });
      if (shared->stopping) return;
      address = shared->addresses.front();
      shared->addresses.pop_front();
    }
    ULONG mac[2] = {};  // SendARP writes whole ULONGs
    ULONG length = sizeof(mac);
    const DWORD result = SendARP(htonl(address), htonl(source), mac, &length);
    if (result == ERROR_NOT_SUPPORTED) {
      {
        const std::lock_guard lock(shared->mutex);
        shared->unsupported = true;
      }
      shared->replied.notify_all();
      continue;
    }
    if (result != NO_ERROR || length != 6) continue;
    ScanReply reply;
    reply.address = address;
    std::memcpy(reply.mac.data(), mac, reply.mac.size());
    reply.at_us = NowUs();
    {
      const std::lock_guard lock(shared->mutex);
      shared->replies.push_back(reply);
    }
    shared->replied.notify_all();
  }
}

class ArpScanner final : public Scanner {
 public:
  ArpScanner() = default;
  ArpScanner(const ArpScanner&) = delete;
  ArpScanner& operator=(const ArpScanner&) = delete;

  ~ArpScanner() override {
    {
      const std::lock_guard lock(shared_->mutex);
      shared_->stopping = true;
      shared_->addresses.clear();
    }
    shared_->asked.notify_all();
    // A worker inside SendARP ends when it returns; scan need not wait.
    for (std::thread& worker : workers_) worker.detach();
  }

  // The workers; the error's wording when not one could be started.
  std::optional<std::string> Start(std::uint32_t source) {
    workers_.reserve(kWorkers);
    try {
      for (int i = 0; i < kWorkers; ++i) {
        workers_.emplace_back(Work, shared_, source);
      }
    } catch (const std::system_error& error) {
      // Fewer workers are slower, not wrong.
      if (workers_.empty()) return error.what();
    }
    return std::nullopt;
  }

  AskSent Ask(std::uint32_t address) override {
    {
      const std::lock_guard lock(shared_->mutex);
      // Each worker blocks in SendARP: what no worker has taken yet
      // would be judged before it is asked.
      if (shared_->addresses.size() >= static_cast<std::size_t>(kWorkers)) {
        return AskSent::kBusy;
      }
      shared_->addresses.push_back(address);
    }
    shared_->asked.notify_one();
    return AskSent::kOut;
  }

  std::vector<ScanReply> Wait(std::int64_t until_us) override {
    std::unique_lock lock(shared_->mutex);
    const std::int64_t left = UsUntil(until_us);
    shared_->replied.wait_for(lock, std::chrono::microseconds(left), [&] {
      return !shared_->replies.empty() || shared_->unsupported;
    });
    return std::exchange(shared_->replies, {});
  }

  ScanMethod method() const override { return ScanMethod::kIpHelper; }

  std::optional<std::string> Refusal() const override {
    const std::lock_guard lock(shared_->mutex);
    if (!shared_->unsupported) return std::nullopt;
    return Tr(
        "this system's SendARP is not supported (ERROR_NOT_SUPPORTED): "
        "no address can be asked for its MAC address here");
  }

 private:
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  std::vector<std::thread> workers_;
};

}  // namespace

Result<std::unique_ptr<Scanner>> OpenScanner(const ScanLink& link) {
  auto scanner = std::make_unique<ArpScanner>();
  if (std::optional<std::string> why = scanner->Start(link.source)) {
    return Fail(Format(
        Tr("cannot start the threads that send ARP requests: {0}"), *why));
  }
  return std::unique_ptr<Scanner>(std::move(scanner));
}

std::optional<std::string> InterfaceToward(std::uint32_t address) {
  SocketAddress to = Ipv4Address(address, 0);
  DWORD index = 0;
  if (::GetBestInterfaceEx(reinterpret_cast<sockaddr*>(&to.storage), &index) !=
      NO_ERROR) {
    return std::nullopt;
  }
  std::string name = AdapterList(AF_INET).NameOf(index);
  if (name.empty()) return std::nullopt;
  return name;
}

}  // namespace qitong::cli::sys
