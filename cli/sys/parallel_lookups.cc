#include "cli/sys/parallel_lookups.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "cli/core/ipv4.h"
#include "cli/core/parse.h"
#include "cli/sys/thread_pool.h"
#include "cli/util/translate.h"

namespace qitong::cli::sys {
namespace {

// Enough at once for a dead server's waits to overlap; few enough for
// any machine.
constexpr std::size_t kWorkers = 16;

// Shared with the jobs, which may outlive the call: a name still being
// asked at the deadline is left to its thread.
struct Shared {
  std::mutex mutex;
  std::condition_variable done;
  std::vector<std::optional<Result<std::uint32_t>>> found;
  std::size_t answered = 0;
};

}  // namespace

std::vector<Result<std::uint32_t>> ParallelLookups::ResolveAll(
    const std::vector<std::string>& hosts, std::int64_t within_ms) {
  std::vector<Result<std::uint32_t>> results;
  auto shared = std::make_shared<Shared>();
  // Addresses as written need no thread.
  std::vector<std::size_t> asked;
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    if (!ParseIpv4(hosts[i])) asked.push_back(i);
  }
  shared->found.resize(asked.size());
  {
    // Gone at the deadline: a name not asked yet by then is not asked.
    ThreadPool pool(kWorkers);
    for (std::size_t index = 0; index < asked.size(); ++index) {
      auto job = [shared, index, host = hosts[asked[index]],
                  resolve = resolve_] {
        Result<std::uint32_t> result = resolve(host);
        const std::lock_guard lock(shared->mutex);
        shared->found[index] = std::move(result);
        ++shared->answered;
        shared->done.notify_all();
      };
      // No thread at all: this one here, at once.
      if (!pool.Run(job)) job();
    }
    std::unique_lock lock(shared->mutex);
    shared->done.wait_for(lock, std::chrono::milliseconds(within_ms),
                          [&] { return shared->answered == asked.size(); });
  }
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
