#include "archivers/core/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

// Every job runs once, on a worker index the caller can use for its own per-thread memory,
// and its result comes back through its own future whatever order the threads finish in.
TEST(WorkerPool, RunsEveryJobAndReturnsItsResult) {
  std::atomic<int> runs{0};
  std::vector<std::future<int>> results;
  {
    archivers::WorkerPool pool(3);
    ASSERT_EQ(pool.size(), 3u);
    std::vector<std::atomic<int>> perWorker(pool.size());
    for (int i = 0; i < 200; ++i)
      results.push_back(pool.submit([&, i](unsigned worker) {
        EXPECT_LT(worker, 3u);
        ++perWorker[worker];
        ++runs;
        return i * i;
      }));
    for (int i = 0; i < 200; ++i) EXPECT_EQ(results[i].get(), i * i);
  }
  EXPECT_EQ(runs.load(), 200);
}

// Jobs still queued when the pool goes are run before it is gone.
TEST(WorkerPool, FinishesTheQueueBeforeItEnds) {
  std::atomic<int> runs{0};
  {
    archivers::WorkerPool pool(2);
    for (int i = 0; i < 50; ++i) pool.submit([&](unsigned) { ++runs; });
  }
  EXPECT_EQ(runs.load(), 50);
}

}  // namespace
