// scan's reverse lookups, the same on both platforms (getnameinfo).
#include "cli/sys/name_lookups.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/sys/sockaddr.h"
#include "cli/util/translate.h"

#ifndef NI_MAXHOST
#define NI_MAXHOST 1025
#endif

namespace qitong::cli::sys {
namespace {

constexpr std::size_t kLookupThreads = 8;

std::optional<std::string> NameOf(std::uint32_t address) {
  const SocketAddress socket_address = Ipv4Address(address, 0);
  char name[NI_MAXHOST] = {};
  if (::getnameinfo(socket_address.get(),
                    static_cast<socklen_t>(socket_address.length), name,
                    sizeof(name), nullptr, 0, NI_NAMEREQD) != 0) {
    return std::nullopt;
  }
  return std::string(name);
}

}  // namespace

// Shared with the threads, which may outlive the lookups' owner.
struct NameLookupState {
  std::mutex mutex;
  std::condition_variable answered;
  std::vector<std::uint32_t> queue;
  std::set<std::uint32_t> added;
  std::map<std::uint32_t, std::string> names;
  std::size_t next = 0;
  std::size_t done = 0;
  std::size_t threads = 0;
  std::size_t idle = 0;
  bool abandoned = false;
};

namespace {

void LookUp(const std::shared_ptr<NameLookupState>& state) {
  std::unique_lock lock(state->mutex);
  while (!state->abandoned) {
    if (state->next == state->queue.size()) {
      ++state->idle;
      state->answered.wait(lock);
      --state->idle;
      continue;
    }
    const std::uint32_t address = state->queue[state->next++];
    lock.unlock();
    std::optional<std::string> name = NameOf(address);
    lock.lock();
    if (name) state->names.emplace(address, std::move(*name));
    ++state->done;
    state->answered.notify_all();
  }
}

}  // namespace

NameLookups::NameLookups() : state_(std::make_shared<NameLookupState>()) {}

NameLookups::~NameLookups() {
  const std::lock_guard lock(state_->mutex);
  state_->abandoned = true;
  state_->answered.notify_all();
}

void NameLookups::Add(std::uint32_t address) {
  const std::lock_guard lock(state_->mutex);
  if (!state_->added.insert(address).second) return;
  state_->queue.push_back(address);
  if (state_->idle > 0 || state_->threads == kLookupThreads) {
    state_->answered.notify_all();
    return;
  }
  try {
    std::thread(LookUp, state_).detach();
    ++state_->threads;
  } catch (const std::system_error&) {
    // No thread to be had: names are a courtesy, the address stands in.
  }
}

std::map<std::uint32_t, std::string> NameLookups::Collect(int wait_ms) {
  std::unique_lock lock(state_->mutex);
  state_->answered.wait_for(lock, std::chrono::milliseconds(wait_ms), [this] {
    return state_->done == state_->queue.size() || state_->threads == 0;
  });
  return state_->names;
}

}  // namespace qitong::cli::sys
