/*
 * Checks WorkerPool: PostTask queues tasks that run on worker threads started only as they are
 * needed, up to the pool's limit and named after the pool. Shutdown returns only after every
 * queued task has run, and afterwards both the pool and its task runner refuse new tasks.
 */
#include "base/workerpool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "base/threadname.h"
#include "support/destroywatch.h"

namespace {

TEST(WorkerPoolTest, OneWorkerRunsTasksOneAtATime) {
  base::WorkerPool pool("Single", 1);
  std::atomic<int> running{0};
  std::atomic<int> most_at_once{0};
  std::atomic<int> done{0};
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(pool.PostTask(FROM_HERE, [&] {
      int now = ++running;
      int seen = most_at_once.load();
      // Raises most_at_once to the current count; a failed compare_exchange reloads `seen`, so the
      // loop ends once the stored maximum is at least `now`.
      while (now > seen && !most_at_once.compare_exchange_weak(seen, now)) {
      }
      std::this_thread::yield();
      --running;
      ++done;
    }));
  }
  pool.Shutdown();
  EXPECT_EQ(done, 50);
  EXPECT_EQ(most_at_once, 1);
  EXPECT_EQ(pool.started_workers(), 1u);
}

TEST(WorkerPoolTest, StartsWorkersLazilyUpToTheLimitWithNumberedNames) {
  base::WorkerPool pool("BlockingPool", 3);
  EXPECT_EQ(pool.started_workers(), 0u);
  std::mutex mutex;
  std::set<std::string> names;
  std::atomic<bool> release{false};
  std::atomic<int> waiting{0};
  for (int i = 0; i < 6; ++i) {
    pool.PostTask(FROM_HERE, [&] {
      {
        std::lock_guard lock(mutex);
        names.insert(base::GetCurrentThreadName());
      }
      ++waiting;
      while (!release.load())
        std::this_thread::yield();
    });
  }
  // Six tasks spin until released, so once three of them are waiting all three workers are busy
  // and the other three are still queued.
  while (waiting.load() < 3)
    std::this_thread::yield();
  EXPECT_EQ(pool.started_workers(), 3u);
  // Release has to come before Shutdown, which waits for the spinning tasks and would never return
  // otherwise.
  release = true;
  pool.Shutdown();
  EXPECT_EQ(names, (std::set<std::string>{"BlockingPoolWorker1", "BlockingPoolWorker2",
                                          "BlockingPoolWorker3"}));
}

TEST(WorkerPoolTest, ShutdownWaitsForEveryPostedTaskThenRefuses) {
  base::WorkerPool pool("Drain", 2);
  std::atomic<int> done{0};
  for (int i = 0; i < 200; ++i)
    pool.PostTask(FROM_HERE, [&] { ++done; });
  pool.Shutdown();
  EXPECT_EQ(done, 200);
  std::atomic<int> destroyed{0};
  // The refused task is still destroyed exactly once, so whatever it captured is released.
  EXPECT_FALSE(pool.PostTask(FROM_HERE, [w = test_support::DestroyWatch(&destroyed)] {}));
  EXPECT_EQ(destroyed, 1);
  EXPECT_FALSE(pool.task_runner()->PostTask(FROM_HERE, [] {}));
}

}  // namespace
