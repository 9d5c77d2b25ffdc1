// An -lh4- to -lh7- chunk decoded without the window before it.
//
// Every bit position is tried as a block start: the whole header must read as complete codes,
// then the block must decode and the next header read as well. Symbols go out with markers
// (32 bits each) until the last 64 KiB are known to hold none, then as bytes.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "archivers/core/lzh/codec_internal.h"
#include "archivers/core/lzh/decoder_memory.h"
#include "archivers/core/lzh/lh_block.h"
#include "archivers/core/lzh/lh_chunks.h"

namespace lzh::detail {
namespace {

// Most significant bit first from memory; zeros past the end, which `past()` then reports.
// Called for every symbol of every trial block: kept inline even where the coverage build
// makes the calls look large.
#if defined(__GNUC__)
#define LH_BITS_INLINE __attribute__((always_inline))
#else
#define LH_BITS_INLINE
#endif
class MemoryBits {
 public:
  MemoryBits(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  void seek(std::uint64_t bit) {
    pos_ = static_cast<std::size_t>(bit / 8);
    bits_ = 0;
    count_ = 0;
    extra_ = 0;
    refill();
    skip(static_cast<int>(bit % 8));
  }
  LH_BITS_INLINE void refill() {
    if (count_ >= 56) return;
    if (pos_ + 8 <= size_) {
      std::uint64_t v;
      std::memcpy(&v, data_ + pos_, 8);
      v = __builtin_bswap64(v);
      bits_ |= v >> count_;
      pos_ += (63 - count_) >> 3;
      count_ |= 56;
      return;
    }
    while (count_ <= 56) {
      if (pos_ < size_) {
        bits_ |= std::uint64_t(data_[pos_++]) << (56 - count_);
      } else {
        ++extra_;
      }
      count_ += 8;
    }
  }
  std::uint32_t peek(int n) const { return n ? static_cast<std::uint32_t>(bits_ >> (64 - n)) : 0; }
  std::uint64_t window() const { return bits_; }
  LH_BITS_INLINE void skip(int n) {
    bits_ <<= n;
    count_ -= n;
  }
  LH_BITS_INLINE std::uint32_t get(int n) {
    refill();
    std::uint32_t v = peek(n);
    skip(n);
    return v;
  }
  std::uint64_t position() const { return (static_cast<std::uint64_t>(pos_) + extra_) * 8 - count_; }
  bool past() const { return position() > static_cast<std::uint64_t>(size_) * 8; }
  std::size_t size() const { return size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  std::size_t extra_ = 0;  // zero bytes read past the end
  std::uint64_t bits_ = 0;
  int count_ = 0;
};

enum class Stop { atStopBit, markerFree, full, failed };

// Decodes blocks into out[window..cap); out[0..window) is the window: markers, or the
// member's initial spaces, written only as far back as a copy reaches.
class ChunkDecoder {
 public:
  ChunkDecoder(const LhParams& p, const std::uint8_t* data, std::size_t size, LhChunkScratch& scratch,
               std::size_t cap, bool spaces, const std::atomic<bool>& abandon)
      : params_(p), bits_(data, size), scratch_(scratch), cap_(cap), spaces_(spaces), abandon_(abandon),
        tables_(scratch.tables) {
    if (scratch_.size < kStartSymbols) grow(kStartSymbols);
  }

  // From the block at `startBit` until a block starts at or after `stopBit` (or, with
  // `untilKnown`, once the window holds no markers), or until the walk gives the chunk up.
  // boundaryBit/boundaryOut: the last block start reached; blocksDone: the blocks decoded whole.
  Stop run(std::uint64_t startBit, std::uint64_t stopBit, bool untilKnown) {
    bits_.seek(startBit);
    o_ = kLhWindow;
    lastMarker_ = kLhWindow - 1;
    filled_ = kLhWindow;
    left_ = 0;
    blocksDone = 0;
    headerAfter = false;
    for (;;) {
      if (left_ == 0) {
        boundaryBit = bits_.position();
        boundaryOut = o_;
        if (boundaryBit >= stopBit && blocksDone) return Stop::atStopBit;
        if (untilKnown && o_ - lastMarker_ > kLhWindow) return Stop::markerFree;
        if (abandon_.load(std::memory_order_relaxed)) return Stop::failed;
        if (!readBlockHeader<true>(bits_, params_, tables_, left_) || bits_.past()) return Stop::failed;
        headerAfter = blocksDone > 0;
      }
      Stop s = block();
      if (s == Stop::full) {
        if (scratch_.size >= cap_) return s;
        grow(std::min(cap_, scratch_.size * 2));
        continue;
      }
      if (s != Stop::atStopBit) return s;
      ++blocksDone;
    }
  }

  const std::uint32_t* symbols() const { return scratch_.symbols.get(); }

  unsigned blocksDone = 0;
  bool headerAfter = false;  // a header after a whole block was read
  std::uint64_t boundaryBit = 0;
  std::size_t boundaryOut = 0;

 private:
  static constexpr std::size_t kStartSymbols = kLhWindow + (std::size_t(1) << 16);
  static constexpr std::size_t kRoom = kMaxMatch + 8;  // a match plus the copy's overshoot

  void grow(std::size_t n) {
    std::unique_ptr<std::uint32_t[]> bigger(new std::uint32_t[n]);
    if (o_) std::memcpy(bigger.get(), scratch_.symbols.get(), o_ * sizeof(std::uint32_t));
    scratch_.symbols = std::move(bigger);
    scratch_.size = n;
  }

  // The rest of the current block, the state in locals (a symbol store could alias the
  // members otherwise). Stops short, before a symbol, when the buffer has no room for it.
  Stop block() {
    MemoryBits bits = bits_;
    std::uint32_t* const out = scratch_.symbols.get();
    const std::size_t end = scratch_.size - kRoom;
    std::size_t o = o_, lastMarker = lastMarker_, filled = filled_;
    std::uint32_t left = left_;
    Stop s = Stop::atStopBit;
    while (left) {
      if (o > end) {
        s = Stop::full;
        break;
      }
      bits.refill();  // 56 bits: a char code, a position code and its extra bits
      int used = 0;
      const int c = tables_.chars.decode(bits.window(), &used);
      if (c < 0) {
        s = Stop::failed;
        break;
      }
      bits.skip(used);
      --left;
      if (c < 256) {
        out[o++] = static_cast<std::uint32_t>(c);
        continue;
      }
      const std::size_t len = static_cast<std::size_t>(c - 256 + kMinMatch);
      const int p = tables_.positions.decode(bits.window(), &used);
      if (p < 0) {
        s = Stop::failed;
        break;
      }
      bits.skip(used);
      std::size_t dist = static_cast<std::size_t>(p);
      if (p > 1) {
        dist = (std::size_t(1) << (p - 1)) | bits.peek(p - 1);
        bits.skip(p - 1);
      }
      ++dist;
      if (dist > o) {
        s = Stop::failed;
        break;
      }
      const std::size_t from = o - dist;
      if (from < filled) {
        for (std::size_t k = from; k < filled; ++k) out[k] = spaces_ ? ' ' : static_cast<std::uint32_t>(256 + k);
        filled = from;
      }
      std::uint32_t* d = out + o;
      const std::uint32_t* src = out + from;
      if (dist >= 4) {
        for (std::size_t k = 0; k < len; k += 4) std::memcpy(d + k, src + k, 4 * sizeof(std::uint32_t));
      } else {
        for (std::size_t k = 0; k < len; ++k) d[k] = src[k];
      }
      if (from <= lastMarker) {
        // Markers travel only through copies: note where the last one copied lands.
        std::uint32_t any = 0;
        for (std::size_t k = 0; k < len; ++k) any |= d[k];
        if (any >> 8) lastMarker = o + len - 1;
      }
      o += len;
    }
    if (s == Stop::atStopBit && bits.past()) s = Stop::failed;
    bits_ = bits;
    o_ = o;
    lastMarker_ = lastMarker;
    filled_ = filled;
    left_ = left;
    return s;
  }

  LhParams params_;
  MemoryBits bits_;
  LhChunkScratch& scratch_;
  std::size_t cap_;
  bool spaces_;
  const std::atomic<bool>& abandon_;
  std::size_t o_ = 0;
  std::size_t lastMarker_ = 0;
  std::size_t filled_ = kLhWindow;
  std::uint32_t left_ = 0;
  LhTables& tables_;
};

// The first 57 bits from `bit` (most significant first; zeros past the end).
std::uint64_t bitsAt(const std::uint8_t* data, std::size_t size, std::uint64_t bit) {
  const std::size_t byte = static_cast<std::size_t>(bit / 8);
  std::uint64_t v = 0;
  if (byte + 8 <= size) {
    std::memcpy(&v, data + byte, 8);
    v = __builtin_bswap64(v);  // little-endian hosts only, as everywhere here
  } else {
    for (std::size_t i = 0; i < 8; ++i) v = v << 8 | (byte + i < size ? data[byte + i] : 0);
  }
  return v << (bit % 8);
}

// What a block header at `bit` needs in its first bits: symbols in it, and a complete
// code-length code. Rules out almost every position for the price of a few shifts; the
// whole header is read only where this passes.
bool plausibleHeader(const std::uint8_t* data, std::size_t size, std::uint64_t bit) {
  std::uint64_t w = bitsAt(data, size, bit);
  if ((w >> 48) == 0) return false;  // no encoder writes an empty block
  const unsigned n = static_cast<unsigned>(w >> 43) & 31;
  if (n == 0) {
    // A lone code-length code v gives every char length the same: a lone char code, or v - 2
    // for all of them, which is complete for one code or 2^(v-2) of them (v <= 2: only zeros).
    const unsigned v = static_cast<unsigned>(w >> 38) & 31;
    const unsigned chars = static_cast<unsigned>(w >> 29) & 511;
    if (v >= kTempCodes) return false;
    if (chars == 0) return ((w >> 20) & 511) < kCharCodes;
    return v >= 3 && chars <= kCharCodes && (chars == 1 || chars == 1u << (v - 2));
  }
  if (n > kTempCodes) return false;
  std::uint64_t at = bit + 21;
  std::uint32_t kraft = 0;
  unsigned nonzero = 0;
  bool lengthCodes = false;  // a char length above zero can be coded (temp code 3 and up)
  for (unsigned i = 0; i < n; ++i) {
    w = bitsAt(data, size, at);
    int len = static_cast<int>(w >> 61), used = 3;
    if (len == 7) {
      while (used < 20 && (w << used) >> 63) ++len, ++used;
      ++used;  // the closing zero
      if (len > kMaxCodeBits) return false;
    }
    at += static_cast<std::uint64_t>(used);
    if (len) {
      kraft += std::uint32_t(1) << (kMaxCodeBits - len);
      ++nonzero;
      lengthCodes |= i >= 3;
    }
    if (kraft > (std::uint32_t(1) << kMaxCodeBits)) return false;
    if (i == 2) {
      i += static_cast<unsigned>(bitsAt(data, size, at) >> 62);  // a run of zeros
      at += 2;
    }
  }
  // Complete, or a lone code (which the table takes as it is).
  if (kraft != (std::uint32_t(1) << kMaxCodeBits) && nonzero != 1) return false;
  // Codes for zero runs alone give every char length zero: only the lone-char form can follow.
  if (!lengthCodes) {
    w = bitsAt(data, size, at);
    return (w >> 55) == 0 && ((w >> 46) & 511) < kCharCodes;
  }
  return true;
}

// A complete code decodes any bits, so a false block start shows only at the next header:
// the block at `bit` is read through without output, then the header after it must read too
// (or the data end right there, after the member's last block).
bool trialBlock(const LhParams& params, const std::uint8_t* data, std::size_t size, std::uint64_t bit,
                LhTables& tables) {
  MemoryBits bits(data, size);
  bits.seek(bit);
  std::uint32_t count;
  if (!readBlockHeader<true>(bits, params, tables, count) || count == 0 || bits.past()) return false;
  for (std::uint32_t i = 0; i < count; ++i) {
    // Past the data it stays past: a false start with a large count ends here, not 64 K symbols on.
    if ((i & 63) == 63 && bits.past()) return false;
    bits.refill();
    int used = 0;
    int c = tables.chars.decode(bits.window(), &used);
    if (c < 0) return false;
    bits.skip(used);
    if (c < 256) continue;
    bits.refill();
    int p = tables.positions.decode(bits.window(), &used);
    if (p < 0) return false;
    bits.skip(used + (p > 1 ? p - 1 : 0));
  }
  if (bits.past()) return false;
  if (static_cast<std::uint64_t>(size) * 8 - bits.position() < 16 * 8) return true;
  return readBlockHeader<true>(bits, params, tables, count) && !bits.past();
}

// A block start is accepted when the block decodes whole and the next header reads, or the
// data ends right after it (the member's last block).
bool confirmed(const ChunkDecoder& d, Stop s, std::size_t size) {
  if (d.blocksDone == 0) return false;
  if (d.headerAfter || s == Stop::markerFree || s == Stop::atStopBit) return true;
  return static_cast<std::uint64_t>(size) * 8 - d.boundaryBit < 16 * 8;
}

}  // namespace

LhChunk::~LhChunk() {
  if (share) share->give(*this);
}

void LhChunkShare::note(std::uint64_t chunkBit, std::uint64_t startBit) {
  std::lock_guard<std::mutex> lock(mutex_);
  starts_.erase(starts_.begin(), starts_.lower_bound(chunkBit));  // those chunks are done
  starts_[chunkBit] = startBit;
}

std::uint64_t LhChunkShare::find(std::uint64_t chunkBit) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = starts_.find(chunkBit);
  return it == starts_.end() ? kNone : it->second;
}

void LhChunkShare::take(LhChunk& c) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!bytes_.empty()) {
    c.plain = std::move(bytes_.back());
    bytes_.pop_back();
  }
  c.share = shared_from_this();
}

void LhChunkShare::give(LhChunk& c) {
  // Never more than the chunks in flight at once; the walk gives back as the workers take.
  constexpr std::size_t kMost = 16;
  c.plain.clear();
  std::lock_guard<std::mutex> lock(mutex_);
  if (c.plain.capacity() && bytes_.size() < kMost) bytes_.push_back(std::move(c.plain));
}

LhChunk decodeLhChunk(const LhParams& params, const std::uint8_t* data, std::size_t size, std::size_t chunkLength,
                      std::uint64_t firstBit, std::size_t outputCap, const std::atomic<bool>& abandon,
                      LhChunkScratch& scratch, LhChunkShare* share) {
  LhChunk result;
  const std::uint64_t stopBit = static_cast<std::uint64_t>(chunkLength) * 8;
  const std::size_t capSymbols = kLhWindow + outputCap / sizeof(std::uint32_t);
  // The first chunk starts with the member, after the window's initial fill.
  ChunkDecoder decoder(params, data, size, scratch, capSymbols, firstBit == 0, abandon);
  Stop s = Stop::failed;
  bool tried = false;  // a trial may read many symbols: the walk may have passed meanwhile
  for (std::uint64_t p = 0; p < stopBit; ++p) {
    bool noted = false;
    if ((p & 0xFF) == 0 || tried) {
      tried = false;
      if (abandon.load(std::memory_order_relaxed)) return result;
      // The chunk before may have decoded up to this chunk's first block start meanwhile.
      const std::uint64_t start = share ? share->find(firstBit) : LhChunkShare::kNone;
      if (start != LhChunkShare::kNone && start > firstBit + p) {
        if (start - firstBit >= stopBit) {
          share->note(firstBit + stopBit, start);  // nor in the next, if it is past that too
          return result;
        }
        p = start - firstBit;
        noted = true;
      }
    }
    if (firstBit != 0 && !noted && !plausibleHeader(data, size, p)) continue;
    if (firstBit != 0 && !noted && !trialBlock(params, data, size, p, scratch.trialTables)) {
      tried = true;
      continue;
    }
    s = decoder.run(p, stopBit, true);
    if (abandon.load(std::memory_order_relaxed)) return result;  // nobody reads it any more
    if (firstBit == 0 || confirmed(decoder, s, size)) {
      result.found = true;
      result.startBit = firstBit + p;
      break;
    }
  }
  if (!result.found) return result;
  const std::uint32_t* const marked = decoder.symbols();
  result.stopBit = firstBit + decoder.boundaryBit;
  // Symbols after the last marker are plain bytes already.
  const std::size_t end = decoder.boundaryOut;
  std::size_t lastMarker = end;
  while (lastMarker > kLhWindow && marked[lastMarker - 1] < 256) --lastMarker;
  if (share) share->take(result);
  if (lastMarker - kLhWindow < scratch.size / 2) {
    result.markedEnd = lastMarker - kLhWindow;
    if (result.markedEnd) {
      result.marked.reset(new std::uint32_t[result.markedEnd]);
      std::memcpy(result.marked.get(), marked + kLhWindow, result.markedEnd * sizeof(std::uint32_t));
    }
  } else {
    // Most of the buffer: the chunk takes it over (the next chunk starts a new one).
    result.markedBegin = kLhWindow;
    result.markedEnd = lastMarker;
  }
  result.plain.reserve(std::min<std::size_t>(outputCap, static_cast<std::size_t>(size) * 4));
  result.plain.resize(end - lastMarker);
  for (std::size_t i = lastMarker; i < end; ++i) result.plain[i - lastMarker] = static_cast<std::uint8_t>(marked[i]);
  if (s == Stop::markerFree && !abandon.load(std::memory_order_relaxed)) {
    // The window is known from here on: the one-thread decoder takes over.
    if (!scratch.window) scratch.window.reset(new std::uint8_t[kLhWindow]);
    std::uint8_t* const window = scratch.window.get();
    for (std::size_t k = 0; k < kLhWindow; ++k) window[k] = static_cast<std::uint8_t>(marked[end - kLhWindow + k]);
    const std::size_t used = (result.markedEnd - result.markedBegin) * sizeof(std::uint32_t);
    const std::size_t room = outputCap > used ? outputCap - used : 0;
    const std::size_t before = result.plain.size();
    // Keeps even the write that crosses the cap, so the bytes up to the last block start are there.
    // Stops, too, once the walk gives the chunk up.
    struct CappedWriter : base::ByteWriter {
      std::vector<std::uint8_t>* v;
      std::size_t cap;
      const std::atomic<bool>* abandon;
      bool write(const std::uint8_t* src, std::size_t n) override {
        const bool room = v->size() < cap;
        v->insert(v->end(), src, src + n);
        return room && !abandon->load(std::memory_order_relaxed);
      }
    } writer;
    writer.v = &result.plain;
    writer.cap = before + room;
    writer.abandon = &abandon;
    LhRun run = decodeLhRange(params, data, size, window, decoder.boundaryBit, stopBit, writer, &scratch.range);
    if (abandon.load(std::memory_order_relaxed)) return LhChunk{};
    if (result.plain.size() - before >= run.boundaryOut) {
      result.plain.resize(before + static_cast<std::size_t>(run.boundaryOut));
      result.stopBit = firstBit + run.boundaryBit;
    } else {
      // A range that fails (corrupt, or past the data) returns before its last bytes reach the
      // writer: the chunk ends where the marked part did, and the walk decodes the rest itself.
      result.plain.resize(before);
    }
  }
  if (result.markedBegin) {
    result.marked = std::move(scratch.symbols);
    scratch.size = 0;
  } else if (scratch.size > kKeptSymbols) {
    scratch.symbols.reset();  // a worker between chunks keeps a few MiB at most
    scratch.size = 0;
  }
  result.plainCrc = crc16(0, result.plain.data(), result.plain.size());
  if (share && result.stopBit >= firstBit + stopBit) share->note(firstBit + stopBit, result.stopBit);
  return result;
}

std::shared_ptr<LhScratchPool> makeLhScratchPool() { return std::make_shared<LhScratchPool>(); }

namespace {

// Markers last long in binaries (matches reach 64 KiB back, again and again), and a symbol
// with a marker takes four bytes: a chunk of 1.75 MiB mostly keeps its output within the cap.
constexpr std::size_t kChunk = 7u << 18;
constexpr std::size_t kLookAhead = 256u << 10;  // the chunk's last block may end in the next
constexpr std::size_t kOutputCap = 11u << 20;

// Offers the chunks in order.
class Feed : public LhChunkFeed {
 public:
  Feed(archivers::ChunkQueue<LhChunk>& queue, LhChunkShare& share) : queue_(queue), share_(share) {}
  LhChunk* at(std::uint64_t bit) override {
    if (taken_) queue_.drop(next_ - 1);
    taken_ = false;
    while (next_ < queue_.count() && bit >= queue_.startBit(next_)) {
      if (next_ >= noted_) {
        // The walk's earlier block starts all came before this chunk: `bit` is its first. Its
        // worker, if still searching, goes there (or stops, where that is past its end).
        share_.note(queue_.startBit(next_), bit);
        noted_ = next_ + 1;
      }
      LhChunk* c = queue_.get(next_);
      if (!c) return nullptr;
      if (c->found && c->startBit == bit) {
        ++next_;
        taken_ = true;
        return c;
      }
      if (c->found && c->startBit > bit) return nullptr;  // the walk may still reach it
      queue_.drop(next_++);                               // passed, or nothing starts in it
    }
    return nullptr;
  }

 private:
  archivers::ChunkQueue<LhChunk>& queue_;
  LhChunkShare& share_;
  std::size_t next_ = 0;
  std::size_t noted_ = 0;  // the chunks before this one were told where the walk found their start
  bool taken_ = false;
};

}  // namespace

}  // namespace lzh::detail

namespace lzh {

CodecStatus decodeParallel(Method method, const archivers::ChunkQueue<int>::Read& read, base::ByteReader& in,
                           std::uint64_t packedSize, std::uint64_t originalSize, base::ByteWriter& out,
                           std::uint16_t* crc16, const archivers::ChunkedDecode& how, DecoderState* state) {
  const detail::LhParams* params = method == Method::lh4   ? &detail::kLh4
                                   : method == Method::lh5 ? &detail::kLh5
                                   : method == Method::lh6 ? &detail::kLh6
                                   : method == Method::lh7 ? &detail::kLh7
                                                           : nullptr;
  if (!params || !how.pool || (!how.chunkSize && archivers::packsTooWellForChunks(packedSize, originalSize))) {
    return decode(method, in, packedSize, originalSize, out, crc16, state);
  }
  std::uint16_t scratch = 0;
  if (!crc16) crc16 = &scratch;
  const std::size_t chunk = how.chunkSize ? how.chunkSize : detail::kChunk;
  std::size_t cap = archivers::chunkOutputCap(chunk, detail::kOutputCap);
  // A chunk never needs room for more than the whole member (four bytes a marked symbol).
  if (originalSize < cap / 4) cap = static_cast<std::size_t>(std::max<std::uint64_t>(originalSize, 1) * 4);
  const detail::LhParams p = *params;
  auto share = std::make_shared<detail::LhChunkShare>();
  // The buffers outlive the queue, which waits for its workers.
  detail::LhScratchPool own;
  detail::LhScratchPool& buffers = state && state->keepChunkBuffers ? state->memory().chunkBuffers() : own;
  archivers::ChunkQueue<detail::LhChunk> queue(
      read, packedSize, chunk, detail::kLookAhead, how,
      [p, cap, &buffers, share](const std::uint8_t* data, std::size_t size, std::size_t length, std::uint64_t firstBit,
                         const std::atomic<bool>& abandon) {
        std::unique_ptr<detail::LhChunkScratch> mine = buffers.take();
        detail::LhChunk c = detail::decodeLhChunk(p, data, size, length, firstBit, cap, abandon, *mine, share.get());
        buffers.give(std::move(mine));
        return c;
      });
  detail::Feed feed(queue, *share);
  return detail::decodeLhWithFeed(p, in, packedSize, originalSize, out, crc16, state ? &state->memory() : nullptr,
                                  feed);
}

}  // namespace lzh
