// A deflate chunk decoded without the window before it.
//
// The block start is searched bit by bit: a cheap look at the header fields first (block type,
// table sizes, a complete code-length code), then the whole header with complete codes, then a
// short trial decode. Output until the window is known to hold no markers goes out as 16-bit
// (deflate64: 32-bit) symbols; from there on the ordinary inflater runs with the now known window.
#include <algorithm>
#include <cstring>

#include "archivers/core/zip/decoders.h"
#include "archivers/core/zip/inflate_chunks.h"
#include "archivers/core/zip/inflate_tables.h"
#include "archivers/core/plain_loop.h"

namespace zip {
namespace inflate_detail {
namespace {

constexpr std::size_t kTrialSymbols = 16 * 1024;  // a short trial decode confirms a candidate
constexpr std::size_t kFirstSymbols = 16 * 1024;  // room past the window before the output shows it needs more
// An arena holds the symbols and then the plain bytes; the plain run may pass the cap by one
// write of the inflater's (its block and a match).
constexpr std::size_t kPlainSlack = (1u << 20) + 65536;
constexpr std::size_t kSymbolSlack = 16;  // symbols a match copy may write past its end

// Reads bits from memory; past the end it reads zeros and reports `truncated` when they are used.
class MemoryBits {
 public:
  MemoryBits(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  void seek(std::uint64_t bit) {
    pos_ = static_cast<std::size_t>(std::min<std::uint64_t>(bit / 8, size_));
    bb_ = 0;
    bc_ = 0;
    refill();
    unsigned rest = static_cast<unsigned>(bit % 8);
    if (bc_ >= rest) dropBits(rest);
  }
  std::uint64_t position() const { return static_cast<std::uint64_t>(pos_) * 8 - bc_; }
  void refill() {
    if (pos_ + 8 <= size_) {
      bb_ |= load64(data_ + pos_) << bc_;
      pos_ += (63 - bc_) >> 3;
      bc_ |= 56;
      return;
    }
    while (bc_ <= 56 && pos_ < size_) {
      bb_ |= static_cast<std::uint64_t>(data_[pos_++]) << bc_;
      bc_ += 8;
    }
  }
  bool needBits(unsigned n) {
    if (bc_ < n) refill();
    return bc_ >= n;
  }
  std::uint32_t takeBits(unsigned n) {
    std::uint32_t v = static_cast<std::uint32_t>(bb_ & ((std::uint64_t{1} << n) - 1));
    dropBits(n);
    return v;
  }
  void dropBits(unsigned n) {
    bb_ >>= n;
    bc_ -= n;
  }
  std::uint64_t peek() const { return bb_; }
  unsigned count() const { return bc_; }
  DecodeStatus inputEnded() const { return DecodeStatus::truncated; }
  bool decodeSlow(const std::uint32_t* table, unsigned rootBits, std::uint32_t& entry, DecodeStatus& why) {
    refill();
    entry = lookup(table, rootBits, bb_);
    if (entryLength(entry) <= bc_) return true;
    why = DecodeStatus::truncated;
    return false;
  }
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  std::uint64_t bb_ = 0;
  unsigned bc_ = 0;
};

// A stored block's bytes as symbols.
template <typename Sym>
KELDORA_PLAIN_LOOP void widen(Sym* dst, const std::uint8_t* src, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = src[i];
}

// A match's copy, sixteen bytes at a time, forwards: a source that far back is never overwritten
// before it is read. May write up to kSymbolSlack symbols past the end. Symbol by symbol into a
// group rather than memcpy: the sanitizer build turns each memcpy into a call that checks the range.
template <typename Sym>
KELDORA_PLAIN_LOOP void copyFar(Sym* dst, const Sym* src, std::size_t length) {
  constexpr std::size_t kGroup = 16 / sizeof(Sym);
  for (std::size_t i = 0; i < length; i += kGroup) {
    Sym v[kGroup];
    for (std::size_t j = 0; j < kGroup; ++j) v[j] = src[i + j];
    for (std::size_t j = 0; j < kGroup; ++j) dst[i + j] = v[j];
  }
}

template <typename Sym>
KELDORA_PLAIN_LOOP void copyNear(Sym* dst, const Sym* src, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) dst[i] = src[i];
}

template <typename Sym>
KELDORA_PLAIN_LOOP Sym orOf(const Sym* p, std::size_t n) {
  Sym any = 0;
  for (std::size_t i = 0; i < n; ++i) any |= p[i];
  return any;
}

enum class Stop { blockDone, atStopBit, markerFree, final, full, failed };

// Decodes blocks into symbols; out_[0..window) are the markers of the unknown window. The symbol
// array grows with the output, up to `capacity` symbols, so a short chunk never maps the whole cap.
template <typename Sym>
class MarkedInflater {
 public:
  static constexpr std::size_t kSlack = kSymbolSlack;  // match copies may write this far past their end

  // With `external` (room for capacity + kSlack symbols) the symbols go there and never grow.
  // `tables` serve every block it reads; runs of inflaters that share them must not overlap.
  MarkedInflater(const std::uint8_t* data, std::size_t size, bool deflate64, std::size_t capacity,
                 HuffmanTables& tables, Sym* external = nullptr)
      : bits_(data, size), deflate64_(deflate64), window_(deflate64 ? 65536 : 32768), cap_(capacity),
        external_(external), markedFrom_(window_), tables_(tables) {}

  // Decodes from the block at `startBit` until a block starts at or after `stopBit` (or, with
  // `untilKnown`, once the window is free of markers), the last block ends, the output is full
  // or the data is wrong. `boundaryBit` and `boundaryOut` then tell the last block start reached.
  Stop run(std::uint64_t startBit, std::uint64_t stopBit, bool untilKnown) {
    if (!out_ && external_) {
      allocated_ = cap_;
      out_ = external_;
    } else if (!out_) {
      allocated_ = std::min(cap_, window_ + kFirstSymbols);
      buf_.reset(new Sym[allocated_ + kSlack]);
      out_ = buf_.get();
    }
    bits_.seek(startBit);
    o_ = window_;
    blocksDone = 0;
    lastMarker_ = window_ - 1;
    for (;;) {
      boundaryBit = bits_.position();
      boundaryOut = o_;
      if (boundaryBit >= stopBit) return Stop::atStopBit;
      if (untilKnown && o_ - lastMarker_ > window_) return Stop::markerFree;
      if (!bits_.needBits(3)) return Stop::failed;
      const bool last = bits_.takeBits(1) != 0;
      Stop s;
      switch (bits_.takeBits(2)) {
        case 0:
          s = stored();
          break;
        case 1:
          s = huffman(fixedTables(deflate64_));
          break;
        case 2:
          s = readDynamicTables<true>(bits_, deflate64_, tables_) == DecodeStatus::ok ? huffman(tables_) : Stop::failed;
          break;
        default:
          s = Stop::failed;
          break;
      }
      if (s != Stop::blockDone) return s;
      ++blocksDone;
      if (last) {
        boundaryBit = bits_.position();
        boundaryOut = o_;
        return Stop::final;
      }
    }
  }

  std::size_t window() const { return window_; }
  Sym* symbols() const { return out_; }
  void discard() {
    buf_.reset();
    out_ = nullptr;
  }
  unsigned blocksDone = 0;
  std::uint64_t boundaryBit = 0;
  std::size_t boundaryOut = 0;

 private:
  Stop stored() {
    const unsigned pad = static_cast<unsigned>((8 - bits_.position() % 8) % 8);
    if (!bits_.needBits(pad + 32)) return Stop::failed;
    bits_.dropBits(pad);
    std::uint32_t len = bits_.takeBits(16);
    std::uint32_t nlen = bits_.takeBits(16);
    if (len != (~nlen & 0xFFFF)) return Stop::failed;
    const std::uint64_t from = bits_.position() / 8;
    if (from + len > bits_.size()) return Stop::failed;
    if (!room(len)) return Stop::full;
    widen(out_ + o_, bits_.data() + from, len);
    o_ += len;
    bits_.seek((from + len) * 8);
    return Stop::blockDone;
  }

  // A refill leaves at least 56 bits where the data goes on: enough for a length code with its
  // extra bits, and again for a distance code with its own, so most symbols need none.
  Stop huffman(const HuffmanTables& t) {
    for (;;) {
      if (bits_.count() < 32) bits_.refill();
      std::uint32_t e = lookup(t.lit, kLitBits, bits_.peek());
      if (entryLength(e) > bits_.count()) return Stop::failed;
      bits_.dropBits(entryLength(e));
      if (e & kLiteralFlag) {
        if (o_ == allocated_ && !room(1)) return Stop::full;
        out_[o_++] = static_cast<Sym>(entryValue(e));
        continue;
      }
      if (e & kEndOrInvalidFlag) return entryValue(e) == kEndOfBlock ? Stop::blockDone : Stop::failed;
      unsigned extra = entryExtra(e);
      if (!bits_.needBits(extra)) return Stop::failed;
      const std::size_t length = entryValue(e) + bits_.takeBits(extra);
      if (bits_.count() < 32) bits_.refill();
      std::uint32_t d = lookup(t.dist, kDistBits, bits_.peek());
      if (entryLength(d) > bits_.count() || (d & kEndOrInvalidFlag)) return Stop::failed;
      bits_.dropBits(entryLength(d));
      extra = entryExtra(d);
      if (!bits_.needBits(extra)) return Stop::failed;
      const std::size_t distance = entryValue(d) + bits_.takeBits(extra);
      if (distance > o_) return Stop::failed;
      if (!room(length)) return Stop::full;
      if (o_ - distance < markedFrom_) placeMarkers(o_ - distance);
      Sym* dst = out_ + o_;
      const Sym* src = dst - distance;
      if (distance * sizeof(Sym) >= 16) {
        copyFar(dst, src, length);
      } else {
        copyNear(dst, src, length);
      }
      // Markers travel only through copies: note where the last one copied lands.
      if (o_ - distance <= lastMarker_ && (orOf(dst, length) >> 8)) lastMarker_ = o_ + length - 1;
      o_ += length;
    }
  }

  // The markers are written only as far back as a copy reaches; most chunks never reach far.
  // They survive later runs, which write from the window's end on.
  // Room for n more symbols, growing the array (never past the cap).
  bool room(std::size_t n) {
    if (n <= allocated_ - o_) return true;
    if (n > cap_ - o_) return false;
    const std::size_t grown = std::min(cap_, std::max(o_ + n, allocated_ * 2));
    std::unique_ptr<Sym[]> bigger(new Sym[grown + kSlack]);
    std::memcpy(bigger.get() + markedFrom_, out_ + markedFrom_, (o_ - markedFrom_) * sizeof(Sym));
    buf_ = std::move(bigger);
    out_ = buf_.get();
    allocated_ = grown;
    return true;
  }

  void placeMarkers(std::size_t from) {
    for (std::size_t k = from; k < markedFrom_; ++k) out_[k] = static_cast<Sym>(256 + k);
    markedFrom_ = from;
  }

  MemoryBits bits_;
  bool deflate64_;
  std::size_t window_;
  std::unique_ptr<Sym[]> buf_;
  Sym* out_ = nullptr;
  std::size_t allocated_ = 0;
  std::size_t cap_;
  Sym* external_;
  std::size_t o_ = 0;
  std::size_t lastMarker_ = 0;
  std::size_t markedFrom_;  // out_[markedFrom_..window_) hold their markers
  HuffmanTables& tables_;
};

// At least 57 bits from `bit` on (zeros past the end).
inline std::uint64_t bitsAt(const std::uint8_t* data, std::size_t size, std::uint64_t bit) {
  const std::size_t byte = static_cast<std::size_t>(bit / 8);
  std::uint64_t v = 0;
  if (byte + 8 <= size) {
    v = load64(data + byte);
  } else {
    for (std::size_t i = 0; i < 8 && byte + i < size; ++i) v |= static_cast<std::uint64_t>(data[byte + i]) << (8 * i);
  }
  return v >> (bit % 8);
}

// The Kraft sum (in units of 2^-7) of four 3-bit code-length code lengths, lowest first.
struct KraftOfFour {
  std::uint16_t sum[4096];
  constexpr KraftOfFour() : sum() {
    for (unsigned v = 0; v < 4096; ++v) {
      unsigned k = 0;
      for (unsigned j = 0; j < 4; ++j) {
        const unsigned len = (v >> (3 * j)) & 7;
        if (len) k += 128u >> len;
      }
      sum[v] = static_cast<std::uint16_t>(k);
    }
  }
};
constexpr KraftOfFour kKraftOfFour;

// The cheap part of the checks on a block header at `bit`: a dynamic block with table sizes in
// range and a complete code-length code, or a stored block whose lengths agree.
// `b` holds at least the 17 bits from `bit` on. Returns 0 (no), 1 (dynamic) or 2 (stored).
int plausibleHeader(const std::uint8_t* data, std::size_t size, std::uint64_t bit, std::uint64_t b, bool deflate64) {
  const unsigned type = (b >> 1) & 3;
  if (type == 2) {
    if (((b >> 3) & 31) > 29 || ((b >> 8) & 31) > (deflate64 ? 31u : 29u)) return 0;
    const unsigned ncode = ((b >> 13) & 15) + 4;
    // Four lengths a look-up; the last group masked to the lengths there are (a zero adds nothing).
    unsigned kraft = 0;
    std::uint64_t lens = bitsAt(data, size, bit + 17);
    unsigned i = 0;
    for (; i + 4 <= ncode; i += 4, lens >>= 12) kraft += kKraftOfFour.sum[lens & 0xFFF];
    kraft += kKraftOfFour.sum[lens & ((1u << (3 * (ncode - i))) - 1)];
    return kraft == 128 ? 1 : 0;
  }
  if (type == 0 && (b & 1) == 0) {
    const std::size_t aligned = static_cast<std::size_t>((bit + 3 + 7) / 8);
    if (aligned + 4 > size) return 0;
    const std::uint8_t* q = data + aligned;
    return (q[0] | q[1] << 8) == (~(q[2] | q[3] << 8) & 0xFFFF) ? 2 : 0;
  }
  return 0;
}

template <typename Sym>
ChunkResult decodeChunkAs(const std::uint8_t* data, std::size_t size, std::size_t chunkLength, std::uint64_t firstBit,
                          bool deflate64, std::size_t outputCap, ChunkArenas& arenas, const std::atomic<bool>& abandon,
                          std::size_t trialSymbols) {
  ChunkResult result;
  const std::size_t window = deflate64 ? 65536 : 32768;
  const std::uint64_t stopBit = static_cast<std::uint64_t>(chunkLength) * 8;

  // Find the first block start: every bit position until one passes all the checks. The first
  // chunk starts with the stream. The trial has room for a whole stored block and the start of
  // the next; a coded block's trial may be given less.
  const std::size_t trialCap = firstBit == 0 ? window : window + 65535 + kTrialSymbols;
  struct Tables {
    ChunkArenas& arenas;
    std::unique_ptr<HuffmanTables> t = arenas.tables().take();
    ~Tables() { arenas.tables().give(std::move(t)); }
  } tables{arenas};
  MarkedInflater<Sym> storedTrial(data, size, deflate64, trialCap, *tables.t);
  std::unique_ptr<MarkedInflater<Sym>> codedTrial;
  if (trialSymbols && firstBit != 0)
    codedTrial.reset(new MarkedInflater<Sym>(data, size, deflate64, window + trialSymbols, *tables.t));
  std::uint64_t start = firstBit == 0 ? 0 : UINT64_MAX;
  std::uint64_t word = 0;
  for (std::uint64_t p = 0; p < stopBit && start == UINT64_MAX; ++p) {
    if ((p & 0xFFFF) == 0 && abandon.load(std::memory_order_relaxed)) return result;
    if ((p & 7) == 0) word = bitsAt(data, size, p);  // one load serves the byte's eight positions
    if ((word >> (p & 7)) & 2) continue;               // fixed codes or a reserved type: never a start
    const int kind = plausibleHeader(data, size, p, word >> (p & 7), deflate64);
    if (kind == 0) continue;
    // A stored block's lengths agree by chance once in 65536: the block after it must decode too.
    // A last block ends the data, so one that ends early (a few symbols, then the final bit) is
    // no block at all.
    std::unique_ptr<MarkedInflater<Sym>> shortStored;
    if (kind == 2 && codedTrial) {
      // A short trial: room for this stored block's own length and the short trial after it.
      const std::uint8_t* q = data + (p + 3 + 7) / 8;
      shortStored.reset(
          new MarkedInflater<Sym>(data, size, deflate64, window + (q[0] | q[1] << 8) + trialSymbols, *tables.t));
    }
    MarkedInflater<Sym>& trialDecoder = shortStored ? *shortStored : kind == 1 && codedTrial ? *codedTrial : storedTrial;
    Stop s = trialDecoder.run(p, UINT64_MAX, false);
    if (s == Stop::failed) continue;
    if (s == Stop::full && kind == 2 && trialDecoder.blocksDone == 0) continue;
    if (s == Stop::final && static_cast<std::uint64_t>(size) * 8 - trialDecoder.boundaryBit >= 64) continue;
    start = p;
    result.storedStart = kind == 2;
  }
  if (start == UINT64_MAX) return result;
  storedTrial.discard();
  codedTrial.reset();
  result.found = true;
  result.startBit = firstBit + start;

  const std::size_t capSymbols = window + outputCap / sizeof(Sym);
  Arena arena = arenas.take();
  Sym* marked = reinterpret_cast<Sym*>(arena.get());
  MarkedInflater<Sym> decoder(data, size, deflate64, capSymbols, *tables.t, marked);
  Stop s = decoder.run(start, stopBit, true);
  // Not even the first block fitted the cap: the chunk would end where it starts, and a stored
  // block's header found a few bits off the walk's would then move the walk there.
  if (decoder.blocksDone == 0) return ChunkResult{};
  result.markedBegin = window;
  result.stopBit = firstBit + decoder.boundaryBit;
  result.final = s == Stop::final;
  // Symbols after the last marker are plain bytes already.
  std::size_t lastMarker = decoder.boundaryOut;
  while (lastMarker > window && marked[lastMarker - 1] < 256) --lastMarker;
  result.markedEnd = lastMarker;
  std::unique_ptr<std::uint8_t[]> known;
  if (s == Stop::markerFree && !abandon.load(std::memory_order_relaxed)) {
    known.reset(new std::uint8_t[window]);
    const Sym* tail = marked + decoder.boundaryOut - window;
    for (std::size_t k = 0; k < window; ++k) known[k] = static_cast<std::uint8_t>(tail[k]);
  }
  // The plain bytes go over their own symbols, each written no later than it is read.
  std::uint8_t* plain = arena.get() + lastMarker * sizeof(Sym);
  std::size_t plainSize = decoder.boundaryOut - lastMarker;
  for (std::size_t i = 0; i < plainSize; ++i) plain[i] = static_cast<std::uint8_t>(marked[lastMarker + i]);
  if (known) {
    // The window is known from here on: the ordinary inflater takes over.
    const std::size_t used = (decoder.boundaryOut - window) * sizeof(Sym);
    const std::size_t room = outputCap > used ? outputCap - used : 0;

    class ArenaWriter : public base::ByteWriter {
     public:
      ArenaWriter(std::uint8_t* at, std::size_t size, std::size_t cap, std::size_t end)
          : at_(at), size_(size), cap_(cap), end_(end) {}
      // Keeps even the write that crosses the cap, so the bytes up to the last block start are there.
      bool write(const std::uint8_t* src, std::size_t n) override {
        if (n > end_ - size_) {
          overflowed = true;
          return false;
        }
        const bool room = size_ < cap_;
        std::memcpy(at_ + size_, src, n);
        size_ += n;
        return room;
      }
      std::size_t size() const { return size_; }
      bool overflowed = false;

     private:
      std::uint8_t* at_;
      std::size_t size_, cap_, end_;
    } writer(plain, plainSize, plainSize + room, arenas.bytes() - static_cast<std::size_t>(plain - arena.get()));
    base::MemoryReader reader(data, size);
    PlainRun run = inflateRange(reader, size, writer, deflate64, known.get(), window, decoder.boundaryBit, stopBit,
                                room - room / 4);
    // A write past the arena (never with its slack) leaves the chunk at the hand-over.
    if (!writer.overflowed) {
      plainSize = std::min<std::size_t>(writer.size(), plainSize + static_cast<std::size_t>(run.boundaryOut));
      result.stopBit = firstBit + run.boundaryBit;
      result.final = run.final;
    }
  }
  if (sizeof(Sym) == 2) {
    result.marked16 = reinterpret_cast<std::uint16_t*>(marked);
  } else {
    result.marked32 = reinterpret_cast<std::uint32_t*>(marked);
  }
  result.plain = plain;
  result.plainSize = plainSize;
  result.plainCrc = crc32(0, plain, plainSize);
  result.arena = std::move(arena);
  return result;
}

template <typename Sym>
void windowAfterAs(const Sym* symbols, const ChunkResult& c, const std::uint8_t* byteOf, std::size_t window,
                   std::uint8_t* next) {
  // The last bytes of the plain part, of the marked part, then of the window before.
  std::size_t fill = window;
  std::size_t k = std::min(c.plainSize, fill);
  if (k) std::memcpy(next + fill - k, c.plain + c.plainSize - k, k);
  fill -= k;
  k = std::min(c.markedEnd - c.markedBegin, fill);
  for (std::size_t i = 0; i < k; ++i) next[fill - k + i] = byteOf[symbols[c.markedEnd - k + i]];
  fill -= k;
  std::memcpy(next, byteOf + 256 + window - fill, fill);
}

template <typename Sym>
std::uint32_t replaceAs(Sym* symbols, const ChunkResult& c, const std::uint8_t* byteOf) {
  const Sym* src = symbols + c.markedBegin;
  std::uint8_t* dst = reinterpret_cast<std::uint8_t*>(symbols + c.markedBegin);
  const std::size_t n = c.markedEnd - c.markedBegin;
  // The bytes go over the symbols: a group is read whole before it is written, and a write never
  // reaches a symbol still to be read.
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    std::uint8_t group[16];
    for (std::size_t j = 0; j < 16; ++j) group[j] = byteOf[src[i + j]];
    std::memcpy(dst + i, group, 16);
  }
  for (; i < n; ++i) dst[i] = byteOf[src[i]];
  return crc32(0, dst, n);
}

}  // namespace

void windowAfter(const ChunkResult& c, const std::uint8_t* byteOf, std::size_t window, std::uint8_t* next) {
  if (c.marked16) {
    windowAfterAs(c.marked16, c, byteOf, window, next);
  } else {
    windowAfterAs(c.marked32, c, byteOf, window, next);
  }
}

std::uint32_t replaceMarkers(ChunkResult& c, const std::uint8_t* byteOf) {
  return c.marked16 ? replaceAs(c.marked16, c, byteOf) : replaceAs(c.marked32, c, byteOf);
}

const std::uint8_t* markedBytes(const ChunkResult& c) {
  return c.marked16 ? reinterpret_cast<const std::uint8_t*>(c.marked16 + c.markedBegin)
                    : reinterpret_cast<const std::uint8_t*>(c.marked32 + c.markedBegin);
}

ChunkResult decodeChunk(const std::uint8_t* data, std::size_t size, std::size_t chunkLength, std::uint64_t firstBit,
                        bool deflate64, std::size_t outputCap, ChunkArenas& arenas, const std::atomic<bool>& abandon,
                        std::size_t trialSymbols) {
  return deflate64 ? decodeChunkAs<std::uint32_t>(data, size, chunkLength, firstBit, deflate64, outputCap, arenas,
                                                  abandon, trialSymbols)
                   : decodeChunkAs<std::uint16_t>(data, size, chunkLength, firstBit, deflate64, outputCap, arenas,
                                                  abandon, trialSymbols);
}

struct ArenaStore {
  std::mutex mutex;
  std::size_t keep = 0;
  std::vector<std::unique_ptr<std::uint8_t[]>> spare;
};

ChunkArenas::ChunkArenas(bool deflate64, std::size_t outputCap, std::size_t keep)
    : bytes_(bytesFor(deflate64, outputCap)), store_(std::make_shared<ArenaStore>()) {
  store_->keep = keep;
}

std::size_t ChunkArenas::bytesFor(bool deflate64, std::size_t outputCap) {
  return ((deflate64 ? 65536 : 32768) + kSymbolSlack) * (deflate64 ? 4 : 2) + outputCap + kPlainSlack;
}

void ChunkArenas::keepAtLeast(std::size_t keep) {
  std::lock_guard<std::mutex> lock(store_->mutex);
  store_->keep = std::max(store_->keep, keep);
}

Arena ChunkArenas::take() {
  {
    std::lock_guard<std::mutex> lock(store_->mutex);
    if (!store_->spare.empty()) {
      std::unique_ptr<std::uint8_t[]> a = std::move(store_->spare.back());
      store_->spare.pop_back();
      return Arena(a.release(), ArenaReturn{store_});
    }
  }
  return Arena(new std::uint8_t[bytes_], ArenaReturn{store_});
}

ChunkArenas::~ChunkArenas() = default;

void ArenaReturn::operator()(std::uint8_t* arena) const {
  std::unique_ptr<std::uint8_t[]> a(arena);
  if (!to) return;
  std::lock_guard<std::mutex> lock(to->mutex);
  if (to->spare.size() < to->keep) to->spare.push_back(std::move(a));
}

}  // namespace inflate_detail
}  // namespace zip
