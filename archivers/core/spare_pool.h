#pragma once
// Objects handed from one user to the next (a worker takes one for its chunk and gives it back),
// so that their memory is allocated and faulted in once, not for every chunk.
#include <memory>
#include <mutex>
#include <vector>

namespace archivers {

template <typename T>
class SparePool {
 public:
  std::unique_ptr<T> take() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (spare_.empty()) return std::make_unique<T>();
    std::unique_ptr<T> t = std::move(spare_.back());
    spare_.pop_back();
    return t;
  }
  void give(std::unique_ptr<T> t) {
    std::lock_guard<std::mutex> lock(mutex_);
    spare_.push_back(std::move(t));
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<T>> spare_;
};

}  // namespace archivers
