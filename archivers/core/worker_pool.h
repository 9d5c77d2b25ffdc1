#pragma once
// A fixed set of threads running queued jobs. The owner keeps the futures and collects the
// results in whatever order it needs (archive order, stream order). Each job learns which
// worker runs it, so per-thread working memory can be indexed without locks.
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace archivers {

class WorkerPool {
 public:
  // `threads` 0 means defaultThreads().
  explicit WorkerPool(unsigned threads);
  ~WorkerPool();  // runs what is queued, then joins
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Workers (at least 1: when no thread could be started, jobs run on the caller's thread
  // as worker 0).
  unsigned size() const { return threads_.empty() ? 1u : static_cast<unsigned>(threads_.size()); }

  template <typename F>
  auto submit(F job) -> std::future<decltype(job(0u))> {
    using R = decltype(job(0u));
    auto task = std::make_shared<std::packaged_task<R(unsigned)>>(std::move(job));
    std::future<R> result = task->get_future();
    enqueue([task](unsigned worker) { (*task)(worker); });
    return result;
  }

  // The machine's threads, at least 1 and at most 8: past that the disk, not the codec,
  // sets the pace, and every thread holds its own working memory.
  static unsigned defaultThreads();

 private:
  void enqueue(std::function<void(unsigned)> job);
  void run(unsigned worker);

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void(unsigned)>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace archivers
