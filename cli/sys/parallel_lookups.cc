#include "cli/sys/parallel_lookups.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "cli/core/ipv4.h"
#include "cli/core/parse.h"
#include "cli/util/translate.h"

namespace qitong::cli::sys {
namespace {

// Enough at once for a dead server's waits to overlap; few enough for
// any machine.
constexpr std::size_t kWorkers = 16;

// Shared with the workers, which may outlive the call: a name still
// being asked at the deadline is left to its thread.
struct Shared {
  std::mutex mutex;
  std::condition_variable done;
  std::vector<std::string> hosts;
  std::vector<std::optional<Result<std::uint32_t>>> found;
  std::size_t next = 0;
  std::size_t answered = 0;
  ParallelLookups::Resolve resolve = nullptr;
  bool abandoned = false;  // the caller has stopped waiting
};

void Work(const std::shared_ptr<Shared>& shared) {
  std::unique_lock lock(shared->mutex);
  while (!shared->abandoned && shared->next < shared->hosts.size()) {
    const std::size_t index = shared->next++;
    const std::string host = shared->hosts[index];
    lock.unlock();
    Result<std::uint32_t> result = shared->resolve(host);
    lock.lock();
    shared->found[index] = std::move(result);
    ++shared->answered;
    shared->done.notify_all();
  }
}

}  // namespace

std::vector<Result<std::uint32_t>> ParallelLookups::ResolveAll(
    const std::vector<std::string>& hosts, std::int64_t within_ms) {
  std::vector<Result<std::uint32_t>> results;
  auto shared = std::make_shared<Shared>();
  // Addresses as written need no thread.
  std::vector<std::size_t> asked;
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    if (!ParseIpv4(hosts[i])) {
      asked.push_back(i);
      shared->hosts.push_back(hosts[i]);
    }
  }
  shared->found.resize(shared->hosts.size());
  shared->resolve = resolve_;
  std::size_t started = 0;
  for (; started < std::min(kWorkers, shared->hosts.size()); ++started) {
    try {
      std::thread(Work, shared).detach();
    } catch (const std::system_error&) {
      break;  // fewer threads are slower, not wrong
    }
  }
  {
    std::unique_lock lock(shared->mutex);
    if (started == 0) {
      // No thread at all: one after another, here.
      lock.unlock();
      Work(shared);
      lock.lock();
    }
    shared->done.wait_for(lock, std::chrono::milliseconds(within_ms), [&] {
      return shared->answered == shared->hosts.size();
    });
    shared->abandoned = true;
  }
  // A worker still in a lookup sees `abandoned` when it returns, and
  // asks no more.
  const std::lock_guard lock(shared->mutex);
  std::size_t next_asked = 0;
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    if (next_asked < asked.size() && asked[next_asked] == i) {
      std::optional<Result<std::uint32_t>>& found = shared->found[next_asked];
      ++next_asked;
      if (found) {
        results.push_back(std::move(*found));
      } else {
        results.push_back(Fail(Format(
            Tr("cannot find the IPv4 address of {0}: no answer within {1} s"),
            Quoted(hosts[i]), (within_ms + 999) / 1000)));
      }
    } else {
      results.push_back(*ParseIpv4(hosts[i]));
    }
  }
  return results;
}

}  // namespace qitong::cli::sys
