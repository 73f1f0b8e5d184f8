/*
 * Checks that sys::ThreadPool runs every job it accepts, never runs more jobs at once than it has
 * threads, and, once destroyed, still lets its running job finish while it drops queued jobs
 * unrun. Both tests share counters or promises with the jobs and wait on them with a 20-second
 * limit, so a broken pool fails instead of hanging.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "cli/sys/thread_pool.h"

namespace qitong::cli::sys {
namespace {

using std::chrono::seconds;

TEST(ThreadPoolTest, EveryJobRunsAndNoMoreAtOnceThanItsThreads) {
  // Shared through shared_ptr copies in each job; peak and done are read under the mutex.
  struct Count {
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
    int most_running = 0;
    int done = 0;
  };
  auto count = std::make_shared<Count>();
  constexpr int kJobs = 40;
  {
    ThreadPool pool(3);
    for (int i = 0; i < kJobs; ++i) {
      ASSERT_TRUE(pool.Run([count] {
        {
          const std::lock_guard lock(count->mutex);
          // Records the highest number of jobs seen running at once.
          count->most_running = std::max(count->most_running, ++count->running);
        }
        // Keeps jobs overlapping, so the peak can reach the thread count.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const std::lock_guard lock(count->mutex);
        --count->running;
        ++count->done;
        count->changed.notify_all();
      }));
    }
    std::unique_lock lock(count->mutex);
    ASSERT_TRUE(count->changed.wait_for(lock, seconds(20),
                                        [&] { return count->done == kJobs; }));
  }
  // Three threads allow at most three jobs at once.
  EXPECT_LE(count->most_running, 3);
  EXPECT_GE(count->most_running, 1);
}

// A lookup cannot be cancelled: the one running finishes on its thread
// after the pool is gone, and those still queued are let go at once
// (what they hold with them), never run.
TEST(ThreadPoolTest, WhenThePoolGoesTheRunningJobEndsAndTheQueuedAreDropped) {
  // Holds the first job until the pool is gone; each job owns its own copy of the shared_future.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> started;
  std::promise<void> finished;
  auto queued_ran = std::make_shared<bool>(false);
  // Expires only once every owner is gone, and the queued job's capture is the only owner after
  // the move.
  std::weak_ptr<bool> held_by_queued = queued_ran;
  {
    ThreadPool pool(1);
    ASSERT_TRUE(pool.Run([&started, &finished, released] {
      started.set_value();
      released.wait();
      finished.set_value();
    }));
    ASSERT_TRUE(pool.Run([flag = std::move(queued_ran)] { *flag = true; }));
    // The first job is running, so the second waits in the queue of the single thread.
    ASSERT_EQ(started.get_future().wait_for(seconds(20)),
              std::future_status::ready);
  }
  EXPECT_TRUE(held_by_queued.expired()) << "the queued job was kept";
  // The running job is released only after the pool is gone; finished proves it still completed.
  release.set_value();
  EXPECT_EQ(finished.get_future().wait_for(seconds(20)),
            std::future_status::ready);
}

}  // namespace
}  // namespace qitong::cli::sys
