#include "archivers/core/zip/parallel_decode.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <vector>

#include "archivers/core/chunk_queue.h"
#include "archivers/core/zip/bunzip2_detail.h"
#include "archivers/core/zip/inflate_chunks.h"

namespace zip {
namespace {

// Memory: every chunk in flight holds its compressed bytes, the look-ahead and at most
// kOutputCap of output.
constexpr std::size_t kDeflateChunk = 2u << 20;
constexpr std::size_t kDeflateLookAhead = 256u << 10;  // the chunk's last block may end in the next
constexpr std::size_t kBzip2Chunk = 1u << 20;
constexpr std::size_t kBzip2LookAhead = 3u << 19;    // a 900k block of incompressible data
constexpr std::size_t kOutputCap = 10u << 20;

using archivers::ChunkQueue;

ChunkQueue<int>::Read readerOf(RandomSource& source, std::uint64_t offset) {
  return [&source, offset](std::uint64_t at, std::uint8_t* dst, std::size_t n) { return source.readAt(offset + at, dst, n); };
}

// Offers the deflate chunks in order.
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
  std::size_t next_ = 0;
  bool taken_ = false;
};

class Bzip2Feed : public bzip2_detail::BlockFeed {
 public:
  explicit Bzip2Feed(ChunkQueue<std::vector<bzip2_detail::BlockResult>>& queue) : queue_(queue) {}

  const bzip2_detail::BlockResult* at(std::uint64_t signatureBit) override {
    const std::size_t i = queue_.chunkOf(signatureBit);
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
};

}  // namespace

DecodeResult inflateParallel(RandomSource& source, std::uint64_t offset, std::uint64_t packedSize,
                             base::ByteWriter& out, std::uint64_t limit, bool deflate64, const ParallelDecode& how) {
  const std::size_t chunk = how.chunkSize ? how.chunkSize : kDeflateChunk;
  const std::size_t cap = archivers::chunkOutputCap(chunk, kOutputCap);
  ChunkQueue<inflate_detail::ChunkResult> queue(
      readerOf(source, offset), packedSize, chunk, kDeflateLookAhead, how,
      [deflate64, cap](const std::uint8_t* data, std::size_t size, std::size_t length, std::uint64_t firstBit,
                       const std::atomic<bool>& abandon) {
        return inflate_detail::decodeChunk(data, size, length, firstBit, deflate64, cap, abandon);
      });
  DeflateFeed feed(queue);
  RangeReader in(source, offset, packedSize);
  return inflate_detail::inflateWithFeed(in, packedSize, out, limit, deflate64, feed);
}

DecodeResult bunzip2Parallel(RandomSource& source, std::uint64_t offset, std::uint64_t packedSize,
                             base::ByteWriter& out, std::uint64_t limit, const ParallelDecode& how) {
  const std::size_t chunk = how.chunkSize ? how.chunkSize : kBzip2Chunk;
  const std::size_t cap = archivers::chunkOutputCap(chunk, kOutputCap);
  ChunkQueue<std::vector<bzip2_detail::BlockResult>> queue(
      readerOf(source, offset), packedSize, chunk, kBzip2LookAhead, how,
      [cap](const std::uint8_t* data, std::size_t size, std::size_t length, std::uint64_t firstBit,
            const std::atomic<bool>& abandon) {
        return bzip2_detail::decodeBlocks(data, size, length, firstBit, cap, abandon);
      });
  Bzip2Feed feed(queue);
  RangeReader in(source, offset, packedSize);
  return bzip2_detail::bunzip2WithFeed(in, packedSize, out, limit, feed);
}

}  // namespace zip
