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
#include <vector>

#include "cli/sys/sockaddr.h"
#include "cli/sys/thread_pool.h"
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

// Shared with the pool's jobs, which may outlive the lookups' owner.
struct NameLookupState {
  std::mutex mutex;
  std::condition_variable answered;
  std::set<std::uint32_t> added;
  std::map<std::uint32_t, std::string> names;
  std::size_t done = 0;  // added addresses answered, or given up
};

NameLookups::NameLookups()
    : state_(std::make_shared<NameLookupState>()),
      pool_(std::make_unique<ThreadPool>(kLookupThreads)) {}

NameLookups::~NameLookups() = default;

void NameLookups::Add(std::uint32_t address) {
  {
    const std::lock_guard lock(state_->mutex);
    if (!state_->added.insert(address).second) return;
  }
  const bool queued = pool_->Run([state = state_, address] {
    std::optional<std::string> name = NameOf(address);
    const std::lock_guard lock(state->mutex);
    if (name) state->names.emplace(address, std::move(*name));
    ++state->done;
    state->answered.notify_all();
  });
  if (!queued) {
    // No thread to be had: names are a courtesy, the address stands in.
    const std::lock_guard lock(state_->mutex);
    ++state_->done;
  }
}

std::map<std::uint32_t, std::string> NameLookups::Collect(int wait_ms) {
  std::unique_lock lock(state_->mutex);
  state_->answered.wait_for(lock, std::chrono::milliseconds(wait_ms), [this] {
    return state_->done == state_->added.size();
  });
  return state_->names;
}

}  // namespace qitong::cli::sys
