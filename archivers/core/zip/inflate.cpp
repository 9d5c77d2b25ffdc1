// Inflate for deflate and deflate64.
//
// Speed comes from three things: a 64-bit bit buffer refilled eight bytes at a time without branches,
// Huffman tables whose first level resolves almost every code in one look-up (subtables take the rest),
// and a fast loop that runs while there is enough input and output room that it needs no bounds
// checks per symbol; match copies move eight or sixteen bytes at a time. Output goes into one buffer
// that holds the 64 KiB history plus a large block; the block is handed to the writer in one call and
// the history slid to the front. Near the end of the input, of the buffer or of the declared size,
// a careful one-symbol-at-a-time path takes over.
#include <algorithm>
#include <cstring>
#include <memory>

#include "archivers/core/crc_combine.h"
#include "archivers/core/zip/decoders.h"
#include "archivers/core/zip/inflate_chunks.h"
#include "archivers/core/zip/inflate_tables.h"
#include "archivers/core/plain_loop.h"

namespace zip {
namespace {

using namespace inflate_detail;

constexpr std::size_t kHistory = 65536;           // deflate64's window; deflate uses half of it
constexpr std::size_t kBlock = 1024 * 1024;        // output handed to the writer per call
constexpr std::size_t kInBuffer = 128 * 1024;
constexpr std::size_t kInMargin = 32;              // the fast loop reads at most this far ahead
constexpr std::size_t kCopyOvershoot = 16;         // match copies may write this far past their end

class Inflater {
 public:
  Inflater(base::ByteReader& in, std::uint64_t packedSize, base::ByteWriter& out, std::uint64_t limit,
           bool deflate64, std::size_t inBuffer = kInBuffer)
      : reader_(in), packedLeft_(packedSize), writer_(out), limit_(limit), deflate64_(deflate64),
        inCap_(std::max(inBuffer, kInMargin + 1)) {}

  // Starting inside a stream: the window before `startBit`, and where to stop (see PlainRun).
  void startAt(const std::uint8_t* window, std::size_t windowSize, std::uint64_t startBit, std::uint64_t stopBit,
               std::uint64_t softStop, PlainRun* record) {
    window_ = window;
    windowSize_ = windowSize;
    startBit_ = startBit;
    stopBit_ = stopBit;
    softStop_ = softStop;
    record_ = record;
  }
  void takeChunksFrom(ChunkFeed* feed) { feed_ = feed; }
  DecodeResult run();

  // The bit reader as readDynamicTables() expects it.
  bool needBits(unsigned n);  // slow path: at least n bits in the buffer, else false (truncated)
  std::uint32_t takeBits(unsigned n) {
    std::uint32_t v = static_cast<std::uint32_t>(bitBuf_ & ((std::uint64_t{1} << n) - 1));
    bitBuf_ >>= n;
    bitCount_ -= n;
    return v;
  }
  void dropBits(unsigned n) {
    bitBuf_ >>= n;
    bitCount_ -= n;
  }
  DecodeStatus inputEnded() const { return reader_.failed() ? DecodeStatus::readFailed : DecodeStatus::truncated; }
  bool decodeSlow(const std::uint32_t* table, unsigned rootBits, std::uint32_t& entry, DecodeStatus& why);

 private:
  // Input.
  bool fillInput();
  std::uint64_t bitPosition() const {
    return (totalRead_ - static_cast<std::uint64_t>(inEnd_ - in_)) * 8 - bitCount_;
  }
  void skipTo(std::uint64_t bit);

  // Output.
  std::uint64_t produced() const { return written_ + static_cast<std::uint64_t>(op_ - flushFrom_); }
  std::uint64_t roomToLimit() const { return limit_ - produced(); }
  bool flush();
  bool makeRoom();  // slide the history when the block is full; false when the writer refused

  // Blocks.
  DecodeStatus storedBlock();
  DecodeStatus readDynamicTables();
  DecodeStatus huffmanBlock(const std::uint32_t* lit, const std::uint32_t* dist);
  DecodeStatus fastLoop(const std::uint32_t* lit, const std::uint32_t* dist, bool& blockDone);
  DecodeStatus slowSymbol(const std::uint32_t* lit, const std::uint32_t* dist, bool& blockDone);

  // Chunks decoded elsewhere.
  DecodeStatus takeChunks(bool& last);
  bool windowCovers(const ChunkResult& c) const;
  template <typename Sym>
  DecodeStatus putMarked(const Sym* symbols, std::size_t n);
  DecodeStatus putPlain(const std::uint8_t* bytes, std::size_t n, std::uint32_t crcOfBytes);

  base::ByteReader& reader_;
  std::uint64_t packedLeft_;
  base::ByteWriter& writer_;
  std::uint64_t limit_;
  bool deflate64_;
  const std::uint8_t* window_ = nullptr;
  std::size_t windowSize_ = 0;
  std::uint64_t startBit_ = 0;
  std::uint64_t stopBit_ = UINT64_MAX;
  std::uint64_t softStop_ = UINT64_MAX;
  PlainRun* record_ = nullptr;
  ChunkFeed* feed_ = nullptr;
  std::unique_ptr<std::uint8_t[]> symbolBytes_;

  std::unique_ptr<std::uint8_t[]> inBuf_;
  std::size_t inCap_;
  const std::uint8_t* in_ = nullptr;
  const std::uint8_t* inEnd_ = nullptr;
  bool inputDone_ = false;
  std::uint64_t totalRead_ = 0;
  std::uint64_t bitBuf_ = 0;
  unsigned bitCount_ = 0;

  std::unique_ptr<std::uint8_t[]> outBuf_;
  std::uint8_t* buf_ = nullptr;
  std::uint8_t* op_ = nullptr;
  std::uint8_t* flushFrom_ = nullptr;
  std::uint8_t* flushAt_ = nullptr;  // the block is full here: flush and slide before writing more
  std::uint64_t written_ = 0;
  std::uint32_t crc_ = 0;

  std::unique_ptr<HuffmanTables> tablesPtr_{new HuffmanTables};  // large: kept off the stack
  HuffmanTables& tables_ = *tablesPtr_;
};

bool Inflater::fillInput() {
  if (inputDone_) return false;
  std::size_t keep = static_cast<std::size_t>(inEnd_ - in_);
  std::uint8_t* base = inBuf_.get();
  if (keep) std::memmove(base, in_, keep);
  std::size_t want = inCap_ - keep;
  if (want > packedLeft_) want = static_cast<std::size_t>(packedLeft_);
  std::size_t got = want ? reader_.read(base + keep, want) : 0;
  if (got > want) got = want;  // never trust a reader to keep its own contract
  packedLeft_ -= got;
  totalRead_ += got;
  if (got < want || packedLeft_ == 0) inputDone_ = true;
  in_ = base;
  inEnd_ = base + keep + got;
  return got > 0;
}

bool Inflater::needBits(unsigned n) {
  while (bitCount_ < n) {
    if (in_ == inEnd_ && !fillInput()) return false;
    bitBuf_ |= static_cast<std::uint64_t>(*in_++) << bitCount_;
    bitCount_ += 8;
  }
  return true;
}

bool Inflater::flush() {
  std::size_t n = static_cast<std::size_t>(op_ - flushFrom_);
  if (n == 0) return true;
  // A worker's run inside the stream (record_ set) leaves the CRC to its caller.
  if (!record_) crc_ = crc32(crc_, flushFrom_, n);
  if (!writer_.write(flushFrom_, n)) return false;
  written_ += n;
  flushFrom_ = op_;
  return true;
}

bool Inflater::makeRoom() {
  // A full buffer at the declared size is left as it is: the next symbol is tooLong anyway.
  if (op_ < flushAt_ || roomToLimit() == 0) return true;
  if (!flush()) return false;
  // Only reached when the buffer holds more than the history (see run()).
  std::memmove(buf_, op_ - kHistory, kHistory);
  op_ = buf_ + kHistory;
  flushFrom_ = op_;
  return true;
}

DecodeResult Inflater::run() {
  // Small entries get small buffers: thousands of them in a row should not each map fresh pages.
  if (packedLeft_ < inCap_ - kInMargin) inCap_ = static_cast<std::size_t>(packedLeft_) + kInMargin;
  inBuf_.reset(new std::uint8_t[inCap_]);
  in_ = inEnd_ = inBuf_.get();

  // A small entry gets a buffer of its own size; a large one the history plus one block.
  const std::size_t maxMatch = deflate64_ ? kMaxLength64 : kMaxLength;
  const std::size_t slack = maxMatch + kCopyOvershoot + 16;
  std::size_t capacity = kHistory + kBlock;
  if (limit_ < capacity - windowSize_) capacity = windowSize_ + static_cast<std::size_t>(limit_);
  outBuf_.reset(new std::uint8_t[capacity + slack]);
  buf_ = op_ = flushFrom_ = outBuf_.get();
  flushAt_ = buf_ + capacity;
  if (windowSize_) std::memcpy(buf_, window_, windowSize_);
  op_ = flushFrom_ = buf_ + windowSize_;
  if (startBit_) skipTo(startBit_);

  DecodeStatus status = DecodeStatus::ok;
  bool last = false;
  while (!last && status == DecodeStatus::ok) {
    if (record_) {
      record_->boundaryBit = bitPosition();
      record_->boundaryOut = produced();
      if (record_->boundaryBit >= stopBit_ || produced() >= softStop_) break;
    }
    if (feed_) {
      status = takeChunks(last);
      if (status != DecodeStatus::ok || last) break;
    }
    if (!needBits(3)) {
      status = inputEnded();
      break;
    }
    last = takeBits(1) != 0;
    switch (takeBits(2)) {
      case 0:
        status = storedBlock();
        break;
      case 1:
        status = huffmanBlock(fixedTables(deflate64_).lit, fixedTables(deflate64_).dist);
        break;
      case 2:
        status = readDynamicTables();
        if (status == DecodeStatus::ok) status = huffmanBlock(tables_.lit, tables_.dist);
        break;
      default:
        status = DecodeStatus::corrupt;
        break;
    }
  }
  if (status != DecodeStatus::writeFailed && !flush()) status = DecodeStatus::writeFailed;
  if (record_ && last && status == DecodeStatus::ok) {
    record_->final = true;
    record_->boundaryBit = bitPosition();
    record_->boundaryOut = produced();
  }

  DecodeResult r;
  r.status = status;
  r.written = written_;
  r.crc32 = crc_;
  r.consumed = totalRead_ - static_cast<std::uint64_t>(inEnd_ - in_) - bitCount_ / 8;
  return r;
}

DecodeStatus Inflater::storedBlock() {
  // Skip to the byte boundary; whole bytes still in the bit buffer are the first data.
  takeBits(bitCount_ & 7);
  if (!needBits(32)) return inputEnded();
  std::uint32_t len = takeBits(16);
  std::uint32_t nlen = takeBits(16);
  if (len != (~nlen & 0xFFFF)) return DecodeStatus::corrupt;
  while (len > 0) {
    if (!makeRoom()) return DecodeStatus::writeFailed;
    if (roomToLimit() == 0) return DecodeStatus::tooLong;
    std::size_t n = len;
    n = std::min<std::size_t>(n, static_cast<std::size_t>(flushAt_ - op_));
    n = static_cast<std::size_t>(std::min<std::uint64_t>(n, roomToLimit()));
    if (bitCount_ >= 8) {
      // Bytes left in the bit buffer come first.
      std::size_t k = 0;
      while (k < n && bitCount_ >= 8) {
        *op_++ = static_cast<std::uint8_t>(takeBits(8));
        ++k;
      }
      len -= static_cast<std::uint32_t>(k);
      continue;
    }
    bitBuf_ = 0;  // drop the look-ahead copies of bytes still at in_
    if (in_ == inEnd_ && !fillInput()) return inputEnded();
    n = std::min<std::size_t>(n, static_cast<std::size_t>(inEnd_ - in_));
    std::memcpy(op_, in_, n);
    op_ += n;
    in_ += n;
    len -= static_cast<std::uint32_t>(n);
  }
  return DecodeStatus::ok;
}

DecodeStatus Inflater::readDynamicTables() { return inflate_detail::readDynamicTables(*this, deflate64_, tables_); }

void Inflater::skipTo(std::uint64_t bit) {
  std::uint64_t skip = bit - bitPosition();
  if (skip <= bitCount_) {
    while (skip) {
      unsigned n = skip > 32 ? 32 : static_cast<unsigned>(skip);
      dropBits(n);
      skip -= n;
    }
    return;
  }
  skip -= bitCount_;
  bitBuf_ = 0;
  bitCount_ = 0;
  std::uint64_t bytes = skip / 8;
  const std::size_t buffered = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, static_cast<std::uint64_t>(inEnd_ - in_)));
  in_ += buffered;
  bytes -= buffered;
  if (bytes && !inputDone_) {
    // Bytes a chunk was decoded from: passed over without reading them again.
    const std::uint64_t want = std::min(bytes, packedLeft_);
    const std::uint64_t got = reader_.skip(want);
    packedLeft_ -= got;
    totalRead_ += got;
    if (got < want || packedLeft_ == 0) inputDone_ = true;
    // Fewer bytes than the chunk stood on: the next header read reports the end.
    if (got < bytes) return;
  } else if (bytes) {
    return;
  }
  if (skip % 8 && needBits(8)) dropBits(static_cast<unsigned>(skip % 8));
}

DecodeStatus Inflater::takeChunks(bool& last) {
  for (;;) {
    if (!needBits(3)) return DecodeStatus::ok;  // the header read reports it
    ChunkResult* c = feed_->at(bitPosition(), (bitBuf_ & 7) == 0);
    if (!c) return DecodeStatus::ok;
    const std::size_t w = deflate64_ ? 65536 : 32768;
    const std::size_t have = std::min<std::size_t>(w, static_cast<std::size_t>(op_ - buf_));
    const ResolvedMarks r = feed_->resolved(*c, have == w ? op_ - w : nullptr);
    if (r.state == ResolvedMarks::spoiled) return DecodeStatus::ok;
    // Every symbol's byte: itself below 256, then the window the markers stand for (the last
    // bytes before this block).
    if (!symbolBytes_) {
      symbolBytes_.reset(new std::uint8_t[256 + w]);
      for (unsigned b = 0; b < 256; ++b) symbolBytes_[b] = static_cast<std::uint8_t>(b);
    }
    DecodeStatus s;
    if (r.state == ResolvedMarks::bytes) {
      s = putPlain(r.data, r.size, r.crc);
    } else {
      if (!windowCovers(*c)) return DecodeStatus::ok;
      std::uint8_t* window = symbolBytes_.get() + 256;
      std::memset(window, 0, w - have);
      std::memcpy(window + (w - have), op_ - have, have);
      s = c->marked16 ? putMarked(c->marked16 + c->markedBegin, c->markedEnd - c->markedBegin)
                      : putMarked(c->marked32 + c->markedBegin, c->markedEnd - c->markedBegin);
    }
    if (s == DecodeStatus::ok) s = putPlain(c->plain, c->plainSize, c->plainCrc);
    if (s != DecodeStatus::ok) return s;
    skipTo(c->stopBit);
    if (c->final) {
      last = true;
      return DecodeStatus::ok;
    }
  }
}

// A marker for a byte before the stream's start means the chunk read a distance too far back:
// decoding the block here reports that as this inflater always does.
bool Inflater::windowCovers(const ChunkResult& c) const {
  const std::size_t w = deflate64_ ? 65536 : 32768;
  const std::size_t have = static_cast<std::size_t>(op_ - buf_);
  if (have >= w) return true;
  const std::size_t first = 256 + (w - have);
  for (std::size_t i = c.markedBegin; i < c.markedEnd; ++i) {
    std::uint32_t v = c.marked16 ? c.marked16[i] : c.marked32[i];
    if (v >= 256 && v < first) return false;
  }
  return true;
}

namespace {

// A chunk's symbols (or plain bytes) as bytes: every byte of a long member passes here.
template <typename Sym>
KELDORA_PLAIN_LOOP void translate(std::uint8_t* dst, const Sym* symbols, std::size_t n, const std::uint8_t* byteOf) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = byteOf[symbols[i]];
}

}  // namespace

template <typename Sym>
DecodeStatus Inflater::putMarked(const Sym* symbols, std::size_t n) {
  const std::uint8_t* byteOf = symbolBytes_.get();
  while (n) {
    if (!makeRoom()) return DecodeStatus::writeFailed;
    const std::uint64_t room = roomToLimit();
    if (room == 0) return DecodeStatus::tooLong;
    std::size_t k = std::min<std::size_t>(n, static_cast<std::size_t>(flushAt_ - op_));
    k = static_cast<std::size_t>(std::min<std::uint64_t>(k, room));
    translate(op_, symbols, k, byteOf);
    op_ += k;
    symbols += k;
    n -= k;
  }
  return DecodeStatus::ok;
}

DecodeStatus Inflater::putPlain(const std::uint8_t* bytes, std::size_t n, std::uint32_t crcOfBytes) {
  if (n >= kHistory) {
    // Straight to the writer; only the window is kept. The CRC of all n bytes is known.
    if (!flush()) return DecodeStatus::writeFailed;
    const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(n, roomToLimit()));
    crc_ = k == n ? archivers::crc32Combine(crc_, crcOfBytes, n) : crc32(crc_, bytes, k);
    if (!writer_.write(bytes, k)) return DecodeStatus::writeFailed;
    written_ += k;
    if (k < n) return DecodeStatus::tooLong;
    std::memcpy(buf_, bytes + n - kHistory, kHistory);
    op_ = flushFrom_ = buf_ + kHistory;
    return DecodeStatus::ok;
  }
  return putMarked(bytes, n);  // a byte stands for itself
}

// Looks up one code with only the bits that are really there; pulls more input until the code is whole.
bool Inflater::decodeSlow(const std::uint32_t* table, unsigned rootBits, std::uint32_t& entry, DecodeStatus& why) {
  for (;;) {
    std::uint32_t e = lookup(table, rootBits, bitBuf_);
    if (entryLength(e) <= bitCount_) {
      entry = e;
      return true;
    }
    if (in_ == inEnd_ && !fillInput()) {
      why = inputEnded();
      return false;
    }
    bitBuf_ |= static_cast<std::uint64_t>(*in_++) << bitCount_;
    bitCount_ += 8;
  }
}

DecodeStatus Inflater::huffmanBlock(const std::uint32_t* lit, const std::uint32_t* dist) {
  bool done = false;
  while (!done) {
    if (!makeRoom()) return DecodeStatus::writeFailed;
    if (static_cast<std::size_t>(inEnd_ - in_) < kInMargin && !inputDone_) fillInput();
    DecodeStatus s = fastLoop(lit, dist, done);
    if (s != DecodeStatus::ok) return s;
    if (done) break;
    // The fast loop's last match may reach into the slack: slide before the next symbol.
    if (op_ >= flushAt_ && roomToLimit() > 0) continue;
    s = slowSymbol(lit, dist, done);
    if (s != DecodeStatus::ok) return s;
  }
  return DecodeStatus::ok;
}

// Copies a match whose source lies `dist` bytes back; may write up to kCopyOvershoot bytes past the end.
inline void copyMatch(std::uint8_t* op, std::size_t dist, std::size_t len) {
  const std::uint8_t* src = op - dist;
  std::uint8_t* end = op + len;
  if (dist >= 16) {
    do {
      std::uint64_t a, b;
      std::memcpy(&a, src, 8);
      std::memcpy(&b, src + 8, 8);
      std::memcpy(op, &a, 8);
      std::memcpy(op + 8, &b, 8);
      op += 16;
      src += 16;
    } while (op < end);
  } else if (dist >= 8) {
    do {
      std::uint64_t a;
      std::memcpy(&a, src, 8);
      std::memcpy(op, &a, 8);
      op += 8;
      src += 8;
    } while (op < end);
  } else if (dist == 1) {
    std::memset(op, *src, len);
  } else {
    // Short periods: copy one period's worth byte by byte, then 8-byte words from a multiple of the
    // period back, far enough that a word never overlaps itself.
    std::size_t step = dist * ((8 + dist - 1) / dist);
    std::size_t head = len < step ? len : step;
    for (std::size_t k = 0; k < head; ++k) op[k] = src[k];
    op += head;
    while (op < end) {
      std::uint64_t a;
      std::memcpy(&a, op - step, 8);
      std::memcpy(op, &a, 8);
      op += 8;
    }
  }
}

DecodeStatus Inflater::fastLoop(const std::uint32_t* lit, const std::uint32_t* dist, bool& blockDone) {
  if (static_cast<std::size_t>(inEnd_ - in_) < kInMargin) return DecodeStatus::ok;
  // Room up to the declared size or the end of the block, whichever is nearer. Three literals
  // always fit; a match is checked against it (the buffer's slack past the block holds any match
  // and its copy overshoot, the declared size is a hard stop).
  if (op_ >= flushAt_) return DecodeStatus::ok;
  const std::uint64_t toLimit = roomToLimit();
  std::size_t span = static_cast<std::size_t>(flushAt_ - op_);
  if (toLimit < span) span = static_cast<std::size_t>(toLimit);
  if (span < 4) return DecodeStatus::ok;
  std::uint8_t* const opStart = op_;
  std::uint8_t* const opEnd = op_ + (span - 3);
  const std::uint8_t* const inFastEnd = inEnd_ - kInMargin;

  const std::uint8_t* in = in_;
  std::uint8_t* op = op_;
  std::uint64_t bb = bitBuf_;
  unsigned bc = bitCount_;
  std::uint8_t* const base = buf_;
  DecodeStatus status = DecodeStatus::ok;

#define KELDORA_REFILL()                                   \
  do {                                                     \
    bb |= load64(in) << bc;                                \
    in += (63 - bc) >> 3;                                  \
    bc |= 56;                                              \
  } while (0)

  while (in < inFastEnd && op < opEnd) {
    KELDORA_REFILL();
    std::uint32_t e = lookup(lit, kLitBits, bb);
    if (e & kLiteralFlag) {
      bb >>= entryLength(e);
      bc -= entryLength(e);
      *op++ = static_cast<std::uint8_t>(entryValue(e));
      e = lookup(lit, kLitBits, bb);
      if (e & kLiteralFlag) {
        bb >>= entryLength(e);
        bc -= entryLength(e);
        *op++ = static_cast<std::uint8_t>(entryValue(e));
        e = lookup(lit, kLitBits, bb);
        if (e & kLiteralFlag) {
          bb >>= entryLength(e);
          bc -= entryLength(e);
          *op++ = static_cast<std::uint8_t>(entryValue(e));
          continue;
        }
      }
    }
    // At least 26 bits were there, so the code is whole.
    bb >>= entryLength(e);
    bc -= entryLength(e);
    if (e & kEndOrInvalidFlag) {
      if (entryValue(e) == kEndOfBlock) {
        blockDone = true;
      } else {
        status = DecodeStatus::corrupt;
      }
      break;
    }
    KELDORA_REFILL();
    unsigned extra = entryExtra(e);
    std::size_t length = entryValue(e) + static_cast<std::size_t>(bb & ((std::uint64_t{1} << extra) - 1));
    bb >>= extra;
    bc -= extra;
    std::uint32_t d = lookup(dist, kDistBits, bb);
    bb >>= entryLength(d);
    bc -= entryLength(d);
    if (d & kEndOrInvalidFlag) {
      status = DecodeStatus::corrupt;
      break;
    }
    extra = entryExtra(d);
    std::size_t distance = entryValue(d) + static_cast<std::size_t>(bb & ((std::uint64_t{1} << extra) - 1));
    bb >>= extra;
    bc -= extra;
    if (distance > static_cast<std::size_t>(op - base)) {
      status = DecodeStatus::corrupt;
      break;
    }
    const std::uint64_t leftToLimit = toLimit - static_cast<std::uint64_t>(op - opStart);
    if (length > leftToLimit) {
      for (std::uint8_t* end = op + leftToLimit; op < end; ++op) *op = *(op - distance);
      status = DecodeStatus::tooLong;
      break;
    }
    copyMatch(op, distance, length);
    op += length;
  }
#undef KELDORA_REFILL

  in_ = in;
  bitBuf_ = bb;
  bitCount_ = bc;
  op_ = op;
  return status;
}

DecodeStatus Inflater::slowSymbol(const std::uint32_t* lit, const std::uint32_t* dist, bool& blockDone) {
  std::uint32_t e;
  DecodeStatus why;
  if (!decodeSlow(lit, kLitBits, e, why)) return why;
  bitBuf_ >>= entryLength(e);
  bitCount_ -= entryLength(e);
  if (e & kLiteralFlag) {
    if (roomToLimit() == 0) return DecodeStatus::tooLong;
    *op_++ = static_cast<std::uint8_t>(entryValue(e));
    return DecodeStatus::ok;
  }
  if (e & kEndOrInvalidFlag) {
    if (entryValue(e) != kEndOfBlock) return DecodeStatus::corrupt;
    blockDone = true;
    return DecodeStatus::ok;
  }
  unsigned extra = entryExtra(e);
  if (!needBits(extra)) return inputEnded();
  std::size_t length = entryValue(e) + takeBits(extra);
  std::uint32_t d;
  if (!decodeSlow(dist, kDistBits, d, why)) return why;
  bitBuf_ >>= entryLength(d);
  bitCount_ -= entryLength(d);
  if (d & kEndOrInvalidFlag) return DecodeStatus::corrupt;
  extra = entryExtra(d);
  if (!needBits(extra)) return inputEnded();
  std::size_t distance = entryValue(d) + takeBits(extra);
  if (distance > static_cast<std::size_t>(op_ - buf_)) return DecodeStatus::corrupt;
  DecodeStatus status = DecodeStatus::ok;
  std::uint64_t room = roomToLimit();
  if (length > room) {
    length = static_cast<std::size_t>(room);
    status = DecodeStatus::tooLong;
  }
  // makeRoom() ran before this symbol, so the buffer's slack holds the longest match.
  for (std::uint8_t* end = op_ + length; op_ < end; ++op_) *op_ = *(op_ - distance);
  return status;
}

}  // namespace

DecodeResult inflate(base::ByteReader& in, std::uint64_t packedSize, base::ByteWriter& out, std::uint64_t limit,
                     bool deflate64) {
  Inflater inflater(in, packedSize, out, limit, deflate64);
  return inflater.run();
}

namespace inflate_detail {

DecodeResult inflateWithFeed(base::ByteReader& in, std::uint64_t packedSize, base::ByteWriter& out,
                             std::uint64_t limit, bool deflate64, ChunkFeed& feed, std::size_t inBuffer) {
  Inflater inflater(in, packedSize, out, limit, deflate64, inBuffer ? inBuffer : kInBuffer);
  inflater.takeChunksFrom(&feed);
  return inflater.run();
}

PlainRun inflateRange(base::ByteReader& in, std::uint64_t packedSize, base::ByteWriter& out, bool deflate64,
                      const std::uint8_t* window, std::size_t windowSize, std::uint64_t startBit,
                      std::uint64_t stopBit, std::uint64_t softStop) {
  PlainRun record;
  Inflater inflater(in, packedSize, out, UINT64_MAX, deflate64);
  inflater.startAt(window, windowSize, startBit, stopBit, softStop, &record);
  record.status = inflater.run().status;
  return record;
}

}  // namespace inflate_detail

}  // namespace zip
