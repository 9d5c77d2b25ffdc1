#pragma once
// What every export of an archiver library goes through: one call at a time per library
// (a second call, from another thread or re-entered from a window procedure while the first
// pumps messages, gets kErrorAlreadyRunning), and no exception ever crosses into the caller.
#include <atomic>
#include <cstdint>
#include <exception>
#include <new>

#include "archivers/core/result_codes.h"

namespace winui {

class ExportGuard {
 public:
  explicit ExportGuard(std::atomic<bool>& busy) : busy_(busy) {
    bool expected = false;
    acquired_ = busy_.compare_exchange_strong(expected, true);
  }
  ~ExportGuard() {
    if (acquired_) busy_.store(false);
  }
  ExportGuard(const ExportGuard&) = delete;
  ExportGuard& operator=(const ExportGuard&) = delete;
  bool acquired() const { return acquired_; }

 private:
  std::atomic<bool>& busy_;
  bool acquired_ = false;
};

// Runs `body` (returning an int code) under the guard. A failed allocation becomes
// kErrorEnoughMemory; any other escaping exception kErrorNotSupport.
template <class Body>
int guardedExport(std::atomic<bool>& busy, Body&& body) noexcept {
  try {
    ExportGuard guard(busy);
    if (!guard.acquired()) return archivers::kErrorAlreadyRunning;
    return static_cast<int>(body());
  } catch (const std::bad_alloc&) {
    return archivers::kErrorEnoughMemory;
  } catch (...) {
    return archivers::kErrorNotSupport;
  }
}

}  // namespace winui
