// An -lh4- to -lh7- chunk decoded without the window before it.
//
// Every bit position is tried as a block start: the whole header must read as complete codes,
// then the block must decode and the next header read as well. Symbols go out with markers
// (32 bits each) until the last 64 KiB are known to hold none, then as bytes.
#include <algorithm>
#include <cstring>

#include "archivers/core/lzh/codec_internal.h"
#include "archivers/core/lzh/decoder_memory.h"
#include "archivers/core/lzh/lh_block.h"
#include "archivers/core/lzh/lh_chunks.h"

namespace lzh::detail {
namespace {

// Most significant bit first from memory; zeros past the end, which `past()` then reports.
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
  void refill() {
    if (count_ >= 56) return;
    if (pos_ + 8 <= size_) {
      std::uint64_t v = 0;
      for (int i = 0; i < 8; ++i) v = v << 8 | data_[pos_ + i];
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
  void skip(int n) {
    bits_ <<= n;
    count_ -= n;
  }
  std::uint32_t get(int n) {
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

// Decodes blocks into out_[window..cap); out_[0..window) is the window (markers, or bytes).
template <typename Sym>
class ChunkDecoder {
 public:
  ChunkDecoder(const LhParams& p, const std::uint8_t* data, std::size_t size, Sym* out, std::size_t cap)
      : params_(p), bits_(data, size), out_(out), cap_(cap) {}

  // From the block at `startBit` until a block starts at or after `stopBit` (or, with
  // `untilKnown`, once the window holds no markers). boundaryBit/boundaryOut: the last block
  // start reached; blocksDone: the blocks decoded whole.
  Stop run(std::uint64_t startBit, std::uint64_t stopBit, bool untilKnown) {
    bits_.seek(startBit);
    o_ = kLhWindow;
    lastMarker_ = kLhWindow - 1;
    blocksDone = 0;
    headerAfter = false;
    for (;;) {
      boundaryBit = bits_.position();
      boundaryOut = o_;
      if (boundaryBit >= stopBit && blocksDone) return Stop::atStopBit;
      if (untilKnown && o_ - lastMarker_ > kLhWindow) return Stop::markerFree;
      std::uint32_t count;
      if (!readBlockHeader<true>(bits_, params_, tables_, count) || bits_.past()) return Stop::failed;
      headerAfter = blocksDone > 0;
      Stop s = block(count);
      if (s != Stop::atStopBit) return s;
      ++blocksDone;
    }
  }

  unsigned blocksDone = 0;
  bool headerAfter = false;  // a header after a whole block was read
  std::uint64_t boundaryBit = 0;
  std::size_t boundaryOut = 0;

 private:
  Stop block(std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
      bits_.refill();
      int used = 0;
      int c = tables_.chars.decode(bits_.window(), &used);
      if (c < 0) return Stop::failed;
      bits_.skip(used);
      if (c < 256) {
        if (o_ == cap_) return Stop::full;
        out_[o_++] = static_cast<Sym>(c);
        continue;
      }
      const std::size_t len = static_cast<std::size_t>(c - 256 + kMinMatch);
      bits_.refill();
      int p = tables_.positions.decode(bits_.window(), &used);
      if (p < 0) return Stop::failed;
      bits_.skip(used);
      std::size_t dist = static_cast<std::size_t>(p);
      if (p > 1) dist = (std::size_t(1) << (p - 1)) | bits_.get(p - 1);
      ++dist;
      if (dist > o_) return Stop::failed;
      if (len > cap_ - o_) return Stop::full;
      Sym* d = out_ + o_;
      const Sym* from = d - dist;
      if (dist >= len) {
        std::memcpy(d, from, len * sizeof(Sym));
      } else {
        for (std::size_t k = 0; k < len; ++k) d[k] = from[k];
      }
      if (sizeof(Sym) > 1 && o_ - dist <= lastMarker_) {
        // Markers travel only through copies: note where the last one copied lands.
        Sym any = 0;
        for (std::size_t k = 0; k < len; ++k) any |= d[k];
        if (any >> 8) lastMarker_ = o_ + len - 1;
      }
      o_ += len;
    }
    return bits_.past() ? Stop::failed : Stop::atStopBit;
  }

  LhParams params_;
  MemoryBits bits_;
  Sym* out_;
  std::size_t cap_;
  std::size_t o_ = 0;
  std::size_t lastMarker_ = 0;
  LhTables tables_;
};

// A block start is accepted when the block decodes whole and the next header reads, or the
// data ends right after it (the member's last block).
bool confirmed(const ChunkDecoder<std::uint32_t>& d, Stop s, std::size_t size) {
  if (d.blocksDone == 0) return false;
  if (d.headerAfter || s == Stop::markerFree || s == Stop::atStopBit) return true;
  return static_cast<std::uint64_t>(size) * 8 - d.boundaryBit < 16 * 8;
}

}  // namespace

LhChunk decodeLhChunk(const LhParams& params, const std::uint8_t* data, std::size_t size, std::size_t chunkLength,
                      std::uint64_t firstBit, std::size_t outputCap, const std::atomic<bool>& abandon) {
  LhChunk result;
  const std::uint64_t stopBit = static_cast<std::uint64_t>(chunkLength) * 8;
  const std::size_t capSymbols = kLhWindow + outputCap / sizeof(std::uint32_t);
  std::unique_ptr<std::uint32_t[]> marked(new std::uint32_t[capSymbols]);
  for (std::size_t k = 0; k < kLhWindow; ++k) marked[k] = static_cast<std::uint32_t>(256 + k);
  auto decoder = std::make_unique<ChunkDecoder<std::uint32_t>>(params, data, size, marked.get(), capSymbols);

  // The first chunk starts with the member, after the window's initial fill.
  if (firstBit == 0) {
    for (std::size_t k = 0; k < kLhWindow; ++k) marked[k] = ' ';
  }
  Stop s = Stop::failed;
  for (std::uint64_t p = 0; p < stopBit; ++p) {
    if ((p & 0xFFFF) == 0 && abandon.load(std::memory_order_relaxed)) return result;
    s = decoder->run(p, stopBit, true);
    if (firstBit == 0 || confirmed(*decoder, s, size)) {
      result.found = true;
      result.startBit = firstBit + p;
      break;
    }
  }
  if (!result.found) return result;
  result.markedBegin = kLhWindow;
  result.stopBit = firstBit + decoder->boundaryBit;
  // Symbols after the last marker are plain bytes already.
  const std::size_t end = decoder->boundaryOut;
  std::size_t lastMarker = end;
  while (lastMarker > kLhWindow && marked[lastMarker - 1] < 256) --lastMarker;
  result.markedEnd = lastMarker;
  if (s == Stop::markerFree && !abandon.load(std::memory_order_relaxed)) {
    // The window is known from here on: bytes.
    const std::size_t used = (lastMarker - kLhWindow) * sizeof(std::uint32_t);
    const std::size_t room = outputCap > used ? outputCap - used : 0;
    const std::size_t byteCap = kLhWindow + room;
    std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[byteCap]);
    for (std::size_t k = 0; k < kLhWindow; ++k) bytes[k] = static_cast<std::uint8_t>(marked[end - kLhWindow + k]);
    ChunkDecoder<std::uint8_t> plain(params, data, size, bytes.get(), byteCap);
    plain.run(decoder->boundaryBit, stopBit, false);
    // The plain decoder starts its output at kLhWindow; the known suffix goes in front of it.
    result.plain.reserve(end - lastMarker + plain.boundaryOut - kLhWindow);
    for (std::size_t i = lastMarker; i < end; ++i) result.plain.push_back(static_cast<std::uint8_t>(marked[i]));
    result.plain.insert(result.plain.end(), bytes.get() + kLhWindow, bytes.get() + plain.boundaryOut);
    result.stopBit = firstBit + plain.boundaryBit;
  } else {
    for (std::size_t i = lastMarker; i < end; ++i) result.plain.push_back(static_cast<std::uint8_t>(marked[i]));
  }
  // Only the symbols up to the last marker are kept.
  result.marked.reset(new std::uint32_t[lastMarker]);
  std::memcpy(result.marked.get(), marked.get(), lastMarker * sizeof(std::uint32_t));
  return result;
}

namespace {

constexpr std::size_t kChunk = 2u << 20;
constexpr std::size_t kLookAhead = 256u << 10;  // the chunk's last block may end in the next
constexpr std::size_t kOutputCap = 10u << 20;

// Offers the chunks in order.
class Feed : public LhChunkFeed {
 public:
  explicit Feed(archivers::ChunkQueue<LhChunk>& queue) : queue_(queue) {}
  LhChunk* at(std::uint64_t bit) override {
    if (taken_) queue_.drop(next_ - 1);
    taken_ = false;
    while (next_ < queue_.count() && bit >= queue_.startBit(next_)) {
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
  std::size_t next_ = 0;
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
  if (!params || !how.pool) return decode(method, in, packedSize, originalSize, out, crc16, state);
  std::uint16_t scratch = 0;
  if (!crc16) crc16 = &scratch;
  const std::size_t chunk = how.chunkSize ? how.chunkSize : detail::kChunk;
  const std::size_t cap = archivers::chunkOutputCap(chunk, detail::kOutputCap);
  const detail::LhParams p = *params;
  archivers::ChunkQueue<detail::LhChunk> queue(
      read, packedSize, chunk, detail::kLookAhead, how,
      [p, cap](const std::uint8_t* data, std::size_t size, std::size_t length, std::uint64_t firstBit,
               const std::atomic<bool>& abandon) {
        return detail::decodeLhChunk(p, data, size, length, firstBit, cap, abandon);
      });
  detail::Feed feed(queue);
  return detail::decodeLhWithFeed(p, in, packedSize, originalSize, out, crc16, state ? &state->memory() : nullptr,
                                  feed);
}

}  // namespace lzh
