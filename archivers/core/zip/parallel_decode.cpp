#include "archivers/core/zip/parallel_decode.h"

#include <algorithm>
#include <cstring>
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

// Memory: every chunk in flight holds its compressed bytes, the look-ahead and at most its
// output cap (deflate: in an arena, one more kept spare). A deflate chunk's cap holds two bytes
// a symbol while markers last, which on text is most of the chunk: 13 MiB lets a chunk of text
// at 6:1 reach its end. With 8 workers: 11 arenas of 14.2 MiB, 10 chunks of 1.25 MiB and a
// worker's inflater each stay under 192 MiB.
constexpr std::size_t kDeflateChunk = 1u << 20;
constexpr std::size_t kDeflate64Chunk = 512u << 10;  // four bytes a symbol: half the input fills the cap
constexpr std::size_t kDeflateLookAhead = 256u << 10;  // the chunk's last block may end in the next
constexpr std::size_t kDeflateOutputCap = 13u << 20;
constexpr std::size_t kBzip2Chunk = 1u << 20;
constexpr std::size_t kBzip2LookAhead = 3u << 19;    // a 900k block of incompressible data
constexpr std::size_t kBzip2OutputCap = 10u << 20;
constexpr std::size_t kBzip2MinChunk = 64u << 10;  // a few blocks of a member that packs very well

using archivers::ChunkQueue;

// A chunk whose output outgrows its cap leaves the rest to the walk on the calling thread, and
// the worker's output past the cap is lost. So a member that packs well gets smaller chunks: at
// its declared ratio (only the speed depends on it) a chunk's output fits `room` bytes, not
// below `floor`.
std::size_t ratioSizedChunk(std::size_t chunk, double room, std::size_t floor, std::uint64_t packedSize,
                            std::uint64_t expected) {
  if (packedSize == 0 || expected <= packedSize) return chunk;
  const double fits = room * static_cast<double>(packedSize) / static_cast<double>(expected);
  if (fits >= static_cast<double>(chunk)) return chunk;
  return std::max(std::min(chunk, floor), static_cast<std::size_t>(fits));
}

ChunkQueue<int>::Read readerOf(RandomSource& source, std::uint64_t offset) {
  return [&source, offset](std::uint64_t at, std::uint8_t* dst, std::size_t n) { return source.readAt(offset + at, dst, n); };
}

// Offers the deflate chunks in order. Once the walk has taken a chunk with a window it knows,
// the window after every following chunk that starts where the one before it stops follows
// from that chunk's last symbols alone; with it, the chunk's markers are replaced on a worker
// before the walk gets there. The walk compares the window the replacement assumed with its
// own, so a chunk that the walk reaches any other way is never taken with wrong bytes.
class DeflateFeed : public inflate_detail::ChunkFeed {
  using ChunkResult = inflate_detail::ChunkResult;
  using ResolvedMarks = inflate_detail::ResolvedMarks;

 public:
  DeflateFeed(ChunkQueue<ChunkResult>& queue, archivers::WorkerPool& pool, bool deflate64)
      : queue_(queue), pool_(pool), window_(deflate64 ? 65536 : 32768) {}
  ~DeflateFeed() {
    for (auto& r : replaced_) r.second.crc.wait();
  }

  ChunkResult* at(std::uint64_t bit, bool storedHeader) override {
    if (taken_) drop(next_ - 1);
    taken_ = false;
    advance();
    while (next_ < queue_.count()) {
      // A stored block's header may start up to ten bits before the byte its chunk found.
      if (bit + 16 < queue_.startBit(next_)) return nullptr;
      ChunkResult* c = queue_.get(next_);
      if (!c) return nullptr;
      if (c->found) {
        if (sameBlock(*c, bit, storedHeader)) {
          ++next_;
          taken_ = true;
          return c;
        }
        if (c->startBit > bit) return nullptr;  // the walk may still reach it
      }
      drop(next_++);  // passed, or nothing starts in it
    }
    return nullptr;
  }

  ResolvedMarks resolved(ChunkResult& c, const std::uint8_t* window) override {
    ResolvedMarks r;
    auto it = replaced_.find(next_ - 1);
    if (it != replaced_.end()) {
      const std::uint32_t crc = it->second.crc.get();
      if (window && std::memcmp(window, it->second.byteOf.get() + 256, window_) == 0) {
        r.state = ResolvedMarks::bytes;
        r.data = inflate_detail::markedBytes(c);
        r.size = c.markedEnd - c.markedBegin;
        r.crc = crc;
      } else {
        // Replaced for bytes the walk did not write: so were the chunks after it.
        r.state = ResolvedMarks::spoiled;
        chainLive_ = false;
      }
      replaced_.erase(it);
    } else if (window) {
      // The walk replaces these markers itself; the chunks after it can go to the workers.
      std::unique_ptr<std::uint8_t[]> byteOf = byteTable(window);
      chainWindow_ = byteTable(nullptr);
      inflate_detail::windowAfter(c, byteOf.get(), window_, chainWindow_.get() + 256);
      chainNext_ = next_;
      chainBit_ = c.stopBit;
      chainLive_ = !c.final;
    } else {
      chainLive_ = false;
    }
    advance();
    return r;
  }

 private:
  // The chunk's first block is the one at `bit`; a stored block's header may start up to ten
  // bits before the byte its chunk found.
  static bool sameBlock(const ChunkResult& c, std::uint64_t bit, bool storedHeader) {
    return c.startBit == bit || (storedHeader && c.storedStart && (bit + 10) / 8 == (c.startBit + 10) / 8);
  }

  struct Replacement {
    std::unique_ptr<std::uint8_t[]> byteOf;  // the window it assumed, after the 256 byte values
    std::future<std::uint32_t> crc;
  };

  std::unique_ptr<std::uint8_t[]> byteTable(const std::uint8_t* window) const {
    std::unique_ptr<std::uint8_t[]> t(new std::uint8_t[256 + window_]);
    for (unsigned b = 0; b < 256; ++b) t[b] = static_cast<std::uint8_t>(b);
    if (window) std::memcpy(t.get() + 256, window, window_);
    return t;
  }

  // Hands the markers of every finished chunk that continues the chain to the workers.
  void advance() {
    while (chainLive_ && chainNext_ < queue_.count()) {
      // Only chunks the walk has not been offered yet: it may be replacing markers of the others.
      if (chainNext_ < next_) {
        chainLive_ = false;
        return;
      }
      ChunkResult* c = queue_.ready(chainNext_);
      if (!c) return;
      if (!c->found || !sameBlock(*c, chainBit_, c->storedStart)) {
        chainLive_ = false;
        return;
      }
      // The window after it first: the replacement overwrites the symbols.
      Replacement& r = replaced_[chainNext_];
      r.byteOf = std::move(chainWindow_);
      chainWindow_ = byteTable(nullptr);
      inflate_detail::windowAfter(*c, r.byteOf.get(), window_, chainWindow_.get() + 256);
      const std::uint8_t* byteOf = r.byteOf.get();
      r.crc = pool_.submit([c, byteOf](unsigned) { return inflate_detail::replaceMarkers(*c, byteOf); });
      chainBit_ = c->stopBit;
      chainLive_ = !c->final;
      ++chainNext_;
    }
  }

  // Chunks up to i are passed: their replacements must be done before they go, and their
  // arenas serve the next chunks.
  void drop(std::size_t i) {
    while (!replaced_.empty() && replaced_.begin()->first <= i) {
      replaced_.begin()->second.crc.wait();
      replaced_.erase(replaced_.begin());
    }
    for (; dropped_ <= i; ++dropped_) {
      if (ChunkResult* c = queue_.ready(dropped_)) c->arena.reset();  // back to the arenas' store
    }
    queue_.drop(i);
  }

  ChunkQueue<ChunkResult>& queue_;
  archivers::WorkerPool& pool_;
  std::size_t window_;
  std::size_t next_ = 0;
  std::size_t dropped_ = 0;
  bool taken_ = false;
  // The chain: chunk chainNext_ continues it if it starts at chainBit_; chainWindow_ is the
  // window before it.
  bool chainLive_ = false;
  std::size_t chainNext_ = 0;
  std::uint64_t chainBit_ = 0;
  std::unique_ptr<std::uint8_t[]> chainWindow_;
  std::map<std::size_t, Replacement> replaced_;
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

DecodeMemory::DecodeMemory() : blocks_(std::make_unique<bzip2_detail::BlockMemories>()) {}
DecodeMemory::~DecodeMemory() = default;

inflate_detail::ChunkArenas& DecodeMemory::arenas(bool deflate64, std::size_t outputCap, std::size_t keep) {
  const std::size_t bytes = inflate_detail::ChunkArenas::bytesFor(deflate64, outputCap);
  auto it = std::find_if(arenas_.begin(), arenas_.end(), [bytes](const auto& a) { return a->bytes() == bytes; });
  if (it == arenas_.end()) {
    // Two sizes at most (deflate and deflate64 members, say): the oldest goes.
    if (arenas_.size() == 2) arenas_.erase(arenas_.begin());
    arenas_.push_back(std::make_unique<inflate_detail::ChunkArenas>(deflate64, outputCap, keep));
    it = arenas_.end() - 1;
  }
  (*it)->keepAtLeast(keep);
  return **it;
}

DecodeResult inflateParallel(RandomSource& source, std::uint64_t offset, std::uint64_t packedSize,
                             base::ByteWriter& out, std::uint64_t limit, bool deflate64, const ParallelDecode& how) {
  if (!how.chunkSize && archivers::packsTooWellForChunks(packedSize, limit)) {
    RangeReader in(source, offset, packedSize);
    return inflate(in, packedSize, out, limit, deflate64);
  }
  const std::size_t cap = how.outputCap ? how.outputCap
                                        : archivers::chunkOutputCap(how.chunkSize ? how.chunkSize : kDeflateChunk,
                                                                    kDeflateOutputCap);
  // Room to spare even while every symbol is marked (two bytes a symbol, deflate64 four); below
  // archivers::kOneThreadRatio a chunk stays above a third of its size.
  const std::size_t chunk = how.chunkSize ? how.chunkSize
                                          : ratioSizedChunk(deflate64 ? kDeflate64Chunk : kDeflateChunk,
                                                            cap * 0.8 / (deflate64 ? 4 : 2), 0, packedSize, limit);
  std::unique_ptr<inflate_detail::ChunkArenas> ownArenas;
  // One arena for each chunk in flight and one spare: none is mapped again for the next member.
  inflate_detail::ChunkArenas& arenas =
      how.memory ? how.memory->arenas(deflate64, cap, how.pool->size() + 3)
                 : *(ownArenas = std::make_unique<inflate_detail::ChunkArenas>(deflate64, cap, 1));
  ChunkQueue<inflate_detail::ChunkResult> queue(
      readerOf(source, offset), packedSize, chunk, kDeflateLookAhead, how,
      [deflate64, cap, &arenas, trial = how.trialSymbols](const std::uint8_t* data, std::size_t size, std::size_t length,
                                                          std::uint64_t firstBit, const std::atomic<bool>& abandon) {
        return inflate_detail::decodeChunk(data, size, length, firstBit, deflate64, cap, arenas, abandon, trial);
      });
  DeflateFeed feed(queue, *how.pool, deflate64);
  RangeReader in(source, offset, packedSize);
  return inflate_detail::inflateWithFeed(in, packedSize, out, limit, deflate64, feed, how.inBuffer);
}

DecodeResult bunzip2Parallel(RandomSource& source, std::uint64_t offset, std::uint64_t packedSize,
                             base::ByteWriter& out, std::uint64_t limit, const ParallelDecode& how) {
  const std::size_t cap = how.outputCap ? how.outputCap
                                        : archivers::chunkOutputCap(how.chunkSize ? how.chunkSize : kBzip2Chunk,
                                                                    kBzip2OutputCap);
  const std::size_t chunk =
      how.chunkSize ? how.chunkSize : ratioSizedChunk(kBzip2Chunk, cap * 0.5, kBzip2MinChunk, packedSize, limit);
  ChunkQueue<std::vector<bzip2_detail::BlockResult>> queue(
      readerOf(source, offset), packedSize, chunk, kBzip2LookAhead, how,
      [cap, memories = how.memory ? &how.memory->blocks() : nullptr](
          const std::uint8_t* data, std::size_t size, std::size_t length, std::uint64_t firstBit,
          const std::atomic<bool>& abandon) {
        return bzip2_detail::decodeBlocks(data, size, length, firstBit, cap, abandon, memories);
      });
  Bzip2Feed feed(queue);
  RangeReader in(source, offset, packedSize);
  return bzip2_detail::bunzip2WithFeed(in, packedSize, out, limit, feed);
}

}  // namespace zip
