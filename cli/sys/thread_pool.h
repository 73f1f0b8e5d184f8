// The one pool of threads that qitong-wol's background name lookups run
// on: scan's reverse lookups, status's many names at once, and the names
// --wait asks for again. A lookup may block for as long as a dead DNS
// server holds it, and no call can cancel it, so the threads are detached
// and outlive the pool: each job holds what it needs itself.
#ifndef QITONG_CLI_SYS_THREAD_POOL_H_
#define QITONG_CLI_SYS_THREAD_POOL_H_

#include <cstddef>
#include <functional>
#include <memory>

#include "wake/non_copyable.h"

namespace qitong::cli::sys {

class ThreadPool : private NonCopyable {
 public:
  // At most `most_threads` jobs run at once; the rest wait their turn.
  explicit ThreadPool(std::size_t most_threads);
  // Jobs not begun are dropped; those running finish on their threads.
  ~ThreadPool();

  // False when no thread could be had and none runs: the job is not kept,
  // and the caller does without it or runs it itself.
  bool Run(std::function<void()> job);

 private:
  std::shared_ptr<struct PoolState> state_;
};

}  // namespace qitong::cli::sys

#endif  // QITONG_CLI_SYS_THREAD_POOL_H_
