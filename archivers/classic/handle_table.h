#pragma once
// The listing handles a library has handed out. A handle not in the table is refused, never
// dereferenced, so a program that closes twice or passes garbage gets an error code.
#include <memory>
#include <mutex>
#include <set>

namespace classic {

template <class Listing>
class HandleTable {
 public:
  ~HandleTable() {
    for (Listing* l : open_) delete l;
  }

  // The handle of a listing that is now open.
  void* add(std::unique_ptr<Listing> listing) {
    std::lock_guard<std::mutex> lock(mutex_);
    Listing* l = listing.release();
    open_.insert(l);
    return l;
  }

  // The listing of an open handle, else null.
  Listing* find(const void* handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = open_.find(static_cast<Listing*>(const_cast<void*>(handle)));
    return it == open_.end() ? nullptr : *it;
  }

  // Closes an open handle; false when it was not one.
  bool remove(const void* handle) {
    std::unique_ptr<Listing> closed;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = open_.find(static_cast<Listing*>(const_cast<void*>(handle)));
    if (it == open_.end()) return false;
    closed.reset(*it);
    open_.erase(it);
    return true;
  }

 private:
  std::mutex mutex_;
  std::set<Listing*> open_;
};

}  // namespace classic
