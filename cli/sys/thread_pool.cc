/*
 * Runs jobs on detached threads that share one PoolState through shared_ptr, so the state lives as
 * long as any thread does. Run queues a job and then either wakes an idle thread or, while fewer
 * than the maximum exist, starts a new one. Each thread serves jobs until the pool closes and then
 * exits after its current job. The destructor's local queue is declared before the lock, so the
 * dropped jobs are destroyed after the mutex is released.
 */
#include "cli/sys/thread_pool.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace qitong::cli::sys {

// Shared with the threads, which may outlive the pool.
struct PoolState {
  std::mutex mutex;
  std::condition_variable work;
  std::deque<std::function<void()>> jobs;
  std::size_t most = 0;
  std::size_t threads = 0;
  std::size_t idle = 0;
  bool closed = false;
};

namespace {

void Serve(const std::shared_ptr<PoolState>& state) {
  std::unique_lock lock(state->mutex);
  while (!state->closed) {
    if (state->jobs.empty()) {
      ++state->idle;
      // Waiting without a predicate is enough: after any wakeup the loop checks closed and the
      // queue again.
      state->work.wait(lock);
      --state->idle;
      continue;
    }
    std::function<void()> job = std::move(state->jobs.front());
    state->jobs.pop_front();
    lock.unlock();
    job();
    job = nullptr;  // what it holds let go outside the lock
    lock.lock();
  }
  --state->threads;
}

}  // namespace

ThreadPool::ThreadPool(std::size_t most_threads)
    : state_(std::make_shared<PoolState>()) {
  state_->most = most_threads;
}

ThreadPool::~ThreadPool() {
  std::deque<std::function<void()>> dropped;
  const std::lock_guard lock(state_->mutex);
  state_->closed = true;
  dropped.swap(state_->jobs);
  state_->work.notify_all();
}

bool ThreadPool::Run(std::function<void()> job) {
  const std::lock_guard lock(state_->mutex);
  state_->jobs.push_back(std::move(job));
  if (state_->idle > 0 || state_->threads >= state_->most) {
    state_->work.notify_one();
    return true;
  }
  try {
    std::thread(Serve, state_).detach();
    // Counted while the lock is held, and the new thread needs that lock before it can count
    // itself out.
    ++state_->threads;
  } catch (const std::system_error&) {
    // Fewer threads are slower, not wrong; none at all is the caller's.
    if (state_->threads == 0) {
      state_->jobs.pop_back();
      return false;
    }
  }
  return true;
}

}  // namespace qitong::cli::sys
