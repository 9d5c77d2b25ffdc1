#include "archivers/core/zip/parallel_decode.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <vector>

#include "archivers/core/zip/bunzip2_detail.h"
#include "archivers/core/zip/inflate_chunks.h"

namespace zip {
namespace {

// Memory: every chunk in flight holds its compressed bytes, the look-ahead and at most
// kOutputCap of output; the workers plus two chunks are in flight.
constexpr std::size_t kDeflateChunk = 2u << 20;
constexpr std::size_t kDeflateLookAhead = 1u << 20;  // the chunk's last block may end in the next
constexpr std::size_t kBzip2Chunk = 1u << 20;
constexpr std::size_t kBzip2LookAhead = 3u << 19;    // a 900k block of incompressible data
constexpr std::size_t kOutputCap = 10u << 20;

// The chunks of one member, read on the calling thread and decoded on the pool, each kept
// until the walk in order has passed it.
template <typename Result>
class ChunkQueue {
 public:
  using Job = std::function<Result(const std::uint8_t* data, std::size_t size, std::size_t chunkLength,
                                   std::uint64_t firstBit, const std::atomic<bool>& abandon)>;

  ChunkQueue(RandomSource& source, std::uint64_t offset, std::uint64_t packedSize, std::size_t chunk,
             std::size_t lookAhead, std::size_t first, const ParallelDecode& how, Job job)
      : source_(source), offset_(offset), packed_(packedSize), chunk_(chunk), lookAhead_(lookAhead),
        next_(first), how_(how), job_(std::move(job)) {
    count_ = static_cast<std::size_t>((packed_ + chunk_ - 1) / chunk_);
    inFlight_ = how_.pool->size() + 2;
    fill(first);
  }
  ~ChunkQueue() {
    abandon_ = true;
    for (auto& f : futures_) f.second.wait();
  }

  std::size_t count() const { return count_; }
  std::uint64_t startBit(std::size_t i) const { return static_cast<std::uint64_t>(i) * chunk_ * 8; }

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
    Result& r = results_[i] = f->second.get();
    futures_.erase(f);
    return &r;
  }

  // The walk is past chunk i (and everything before it).
  void drop(std::size_t i) {
    results_.erase(results_.begin(), results_.upper_bound(i));
    fill(i + 1);
  }

 private:
  void fill(std::size_t from) {
    while (next_ < count_ && next_ < from + inFlight_ && !abandon_) submit(next_++);
  }
  void submit(std::size_t i) {
    const std::uint64_t start = static_cast<std::uint64_t>(i) * chunk_;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk_ + lookAhead_, packed_ - start));
    auto data = std::make_shared<std::vector<std::uint8_t>>(want);
    const std::size_t got = source_.readAt(offset_ + start, data->data(), want);
    data->resize(got);  // a short read leaves the chunk short: the walk in order reports the error
    const std::size_t length = std::min(chunk_, got);
    const std::uint64_t firstBit = start * 8;
    futures_[i] = how_.pool->submit([this, data, length, firstBit](unsigned) {
      return job_(data->data(), data->size(), length, firstBit, abandon_);
    });
  }

  RandomSource& source_;
  std::uint64_t offset_, packed_;
  std::size_t chunk_, lookAhead_;
  std::size_t count_ = 0, inFlight_ = 0;
  std::size_t next_;
  const ParallelDecode& how_;
  Job job_;
  std::atomic<bool> abandon_{false};
  std::map<std::size_t, std::future<Result>> futures_;
  std::map<std::size_t, Result> results_;
};

// Offers the deflate chunks in order. The first chunk is the walk's own.
class DeflateFeed : public inflate_detail::ChunkFeed {
 public:
  explicit DeflateFeed(ChunkQueue<inflate_detail::ChunkResult>& queue) : queue_(queue) {}

  inflate_detail::ChunkResult* at(std::uint64_t bit, bool storedHeader) override {
    if (taken_) queue_.drop(next_ - 1);
    taken_ = false;
    while (next_ < queue_.count()) {
      // A stored block's header may start up to ten bits before the byte its chunk found.
      if (bit + 16 < queue_.startBit(next_)) return nullptr;
      inflate_detail::ChunkResult* c = queue_.get(next_);
      if (!c) return nullptr;
      if (c->found) {
        const bool same = c->startBit == bit ||
                          (storedHeader && c->storedStart && (bit + 10) / 8 == (c->startBit + 10) / 8);
        if (same) {
          ++next_;
          taken_ = true;
          return c;
        }
        if (c->startBit > bit) return nullptr;  // the walk may still reach it
      }
      queue_.drop(next_++);  // passed, or nothing starts in it
    }
    return nullptr;
  }

 private:
  ChunkQueue<inflate_detail::ChunkResult>& queue_;
  std::size_t next_ = 1;
  bool taken_ = false;
};

class Bzip2Feed : public bzip2_detail::BlockFeed {
 public:
  Bzip2Feed(ChunkQueue<std::vector<bzip2_detail::BlockResult>>& queue, std::size_t chunk)
      : queue_(queue), chunkBits_(static_cast<std::uint64_t>(chunk) * 8) {}

  const bzip2_detail::BlockResult* at(std::uint64_t signatureBit) override {
    const std::size_t i = static_cast<std::size_t>(signatureBit / chunkBits_);
    if (i >= queue_.count()) return nullptr;
    if (i > 0) queue_.drop(i - 1);
    const std::vector<bzip2_detail::BlockResult>* blocks = queue_.get(i);
    if (!blocks) return nullptr;
    auto it = std::lower_bound(blocks->begin(), blocks->end(), signatureBit,
                               [](const bzip2_detail::BlockResult& b, std::uint64_t bit) { return b.signatureBit < bit; });
    return it != blocks->end() && it->signatureBit == signatureBit ? &*it : nullptr;
  }

 private:
  ChunkQueue<std::vector<bzip2_detail::BlockResult>>& queue_;
  std::uint64_t chunkBits_;
};

}  // namespace

DecodeResult inflateParallel(RandomSource& source, std::uint64_t offset, std::uint64_t packedSize,
                             base::ByteWriter& out, std::uint64_t limit, bool deflate64, const ParallelDecode& how) {
  const std::size_t chunk = how.chunkSize ? how.chunkSize : kDeflateChunk;
  ChunkQueue<inflate_detail::ChunkResult> queue(
      source, offset, packedSize, chunk, kDeflateLookAhead, 1, how,
      [deflate64](const std::uint8_t* data, std::size_t size, std::size_t length, std::uint64_t firstBit,
                  const std::atomic<bool>& abandon) {
        return inflate_detail::decodeChunk(data, size, length, firstBit, deflate64, kOutputCap, abandon);
      });
  DeflateFeed feed(queue);
  RangeReader in(source, offset, packedSize);
  return inflate_detail::inflateWithFeed(in, packedSize, out, limit, deflate64, feed);
}

DecodeResult bunzip2Parallel(RandomSource& source, std::uint64_t offset, std::uint64_t packedSize,
                             base::ByteWriter& out, std::uint64_t limit, const ParallelDecode& how) {
  const std::size_t chunk = how.chunkSize ? how.chunkSize : kBzip2Chunk;
  ChunkQueue<std::vector<bzip2_detail::BlockResult>> queue(
      source, offset, packedSize, chunk, kBzip2LookAhead, 0, how,
      [](const std::uint8_t* data, std::size_t size, std::size_t length, std::uint64_t firstBit,
         const std::atomic<bool>& abandon) {
        return bzip2_detail::decodeBlocks(data, size, length, firstBit, kOutputCap, abandon);
      });
  Bzip2Feed feed(queue, chunk);
  RangeReader in(source, offset, packedSize);
  return bzip2_detail::bunzip2WithFeed(in, packedSize, out, limit, feed);
}

}  // namespace zip
