#include "archivers/core/worker_pool.h"

#include <algorithm>
#include <system_error>

namespace archivers {

WorkerPool::WorkerPool(unsigned threads) {
  if (threads == 0) threads = defaultThreads();
  threads_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) {
    try {
      threads_.emplace_back([this, i] { run(i); });
    } catch (const std::system_error&) {
      break;  // the system has no more threads to give: work with those there are
    }
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (std::thread& t : threads_) t.join();
}

unsigned WorkerPool::defaultThreads() {
  unsigned n = std::thread::hardware_concurrency();
  return std::max(1u, std::min(8u, n));
}

void WorkerPool::enqueue(std::function<void(unsigned)> job) {
  if (threads_.empty()) {
    job(0);  // not one thread could be started: the caller's thread does the work
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(job));
  }
  ready_.notify_one();
}

void WorkerPool::run(unsigned worker) {
  for (;;) {
    std::function<void(unsigned)> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    job(worker);
  }
}

}  // namespace archivers
