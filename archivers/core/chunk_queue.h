#pragma once
// One long compressed member cut into chunks for the worker pool: the chunks are read on the
// calling thread, decoded on the workers (each chunk on its own, with a look-ahead into the
// next for the block that runs over its end), and kept until the decoder that walks the
// stream in order has passed them. At most the workers plus two chunks are in flight.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "archivers/core/worker_pool.h"

namespace archivers {

struct ChunkedDecode {
  WorkerPool* pool = nullptr;
  std::size_t chunkSize = 0;  // compressed bytes per chunk; 0 chooses
  // Called about every 20 ms while waiting for a worker (progress windows stay alive); false
  // stops taking work from the workers.
  std::function<bool()> keepAlive;
};

// Past this ratio (declared size to packed size) one thread writes the output about as fast as it
// decodes it, while the workers' marked decode costs a wide symbol and a replacement pass for
// every byte: more threads were slower than one (deflate from 8:1 up, lh7 at 29:1).
constexpr std::uint64_t kOneThreadRatio = 8;
inline bool packsTooWellForChunks(std::uint64_t packedSize, std::uint64_t declared) {
  return declared / std::max<std::uint64_t>(packedSize, 1) >= kOneThreadRatio;
}

// Room for a chunk's output: small chunks (in tests) need less.
inline std::size_t chunkOutputCap(std::size_t chunk, std::size_t cap) {
  return std::min<std::size_t>(cap, std::max<std::size_t>(chunk * 64, std::size_t{1} << 20));
}

template <typename Result>
class ChunkQueue {
 public:
  // Reads up to n bytes at `offset` of the member's data; fewer at the end or on an error.
  using Read = std::function<std::size_t(std::uint64_t offset, std::uint8_t* dst, std::size_t n)>;
  using Job = std::function<Result(const std::uint8_t* data, std::size_t size, std::size_t chunkLength,
                                   std::uint64_t firstBit, const std::atomic<bool>& abandon)>;

  ChunkQueue(Read read, std::uint64_t packedSize, std::size_t chunk, std::size_t lookAhead,
             const ChunkedDecode& how, Job job)
      : read_(std::move(read)), packed_(packedSize), chunk_(chunk),
        lookAhead_(std::min<std::size_t>(lookAhead, chunk * 8 + 4096)), how_(how), job_(std::move(job)) {
    count_ = static_cast<std::size_t>((packed_ + chunk_ - 1) / chunk_);
    inFlight_ = how_.pool->size() + 2;
    fill(0);
  }
  ~ChunkQueue() {
    abandon_ = true;
    for (auto& f : futures_) f.second.wait();
  }
  ChunkQueue(const ChunkQueue&) = delete;
  ChunkQueue& operator=(const ChunkQueue&) = delete;

  std::size_t count() const { return count_; }
  std::uint64_t startBit(std::size_t i) const { return static_cast<std::uint64_t>(i) * chunk_ * 8; }
  std::size_t chunkOf(std::uint64_t bit) const { return static_cast<std::size_t>(bit / 8 / chunk_); }

  // Chunk i's result, waiting for it; null once the caller gave up.
  Result* get(std::size_t i) {
    auto done = results_.find(i);
    if (done != results_.end()) return &done->second;
    fill(i);
    auto f = futures_.find(i);
    if (f == futures_.end() || abandon_) return nullptr;
    while (f->second.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
      if (how_.keepAlive && !how_.keepAlive()) {
        abandon_ = true;
        return nullptr;
      }
    }
    return collect(i, f);
  }

  // Chunk i's result if a worker has finished it already; null without waiting otherwise.
  Result* ready(std::size_t i) {
    auto done = results_.find(i);
    if (done != results_.end()) return &done->second;
    auto f = futures_.find(i);
    if (f == futures_.end() || abandon_ || f->second.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
      return nullptr;
    return collect(i, f);
  }

  // The walk is past chunk i (and everything before it).
  void drop(std::size_t i) {
    results_.erase(results_.begin(), results_.upper_bound(i));
    fill(i + 1);
  }

 private:
  Result* collect(std::size_t i, typename std::map<std::size_t, std::future<Result>>::iterator f) {
    Result& r = results_[i];
    try {
      r = f->second.get();
    } catch (...) {
      // A worker that ran out of memory leaves its chunk to the walk, as if nothing started in it.
      r = Result{};
    }
    futures_.erase(f);
    return &r;
  }
  void fill(std::size_t from) {
    while (next_ < count_ && next_ < from + inFlight_ && !abandon_) submit(next_++);
  }
  void submit(std::size_t i) {
    const std::uint64_t start = static_cast<std::uint64_t>(i) * chunk_;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk_ + lookAhead_, packed_ - start));
    std::unique_ptr<std::uint8_t[]> data = buffer();
    // A short read leaves the chunk short: the walk in order reports the error.
    const std::size_t got = std::min(want, read_(start, data.get(), want));
    const std::size_t length = std::min(chunk_, got);
    const std::uint64_t firstBit = start * 8;
    futures_[i] = how_.pool->submit([this, data = std::move(data), got, length, firstBit](unsigned) mutable {
      Result r = job_(data.get(), got, length, firstBit, abandon_);
      recycle(std::move(data));
      return r;
    });
  }

  // Chunk buffers are used again: fresh pages would cost the calling thread a fault each.
  std::unique_ptr<std::uint8_t[]> buffer() {
    {
      std::lock_guard<std::mutex> lock(spareMutex_);
      if (!spare_.empty()) {
        std::unique_ptr<std::uint8_t[]> b = std::move(spare_.front());
        spare_.erase(spare_.begin());
        return b;
      }
    }
    return std::unique_ptr<std::uint8_t[]>(
        new std::uint8_t[static_cast<std::size_t>(std::min<std::uint64_t>(chunk_ + lookAhead_, packed_))]);
  }
  void recycle(std::unique_ptr<std::uint8_t[]> b) {
    std::lock_guard<std::mutex> lock(spareMutex_);
    spare_.push_back(std::move(b));
  }

  Read read_;
  std::uint64_t packed_;
  std::size_t chunk_, lookAhead_;
  std::size_t count_ = 0, inFlight_ = 0;
  std::size_t next_ = 0;
  const ChunkedDecode& how_;
  Job job_;
  std::atomic<bool> abandon_{false};
  std::map<std::size_t, std::future<Result>> futures_;
  std::mutex spareMutex_;
  std::vector<std::unique_ptr<std::uint8_t[]>> spare_;
  std::map<std::size_t, Result> results_;
};

}  // namespace archivers
