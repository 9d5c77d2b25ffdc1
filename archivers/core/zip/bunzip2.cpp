// bzip2 decoder: Huffman groups -> run-length of zeros (RUNA/RUNB) and move-to-front -> inverse
// Burrows-Wheeler transform -> the final run-length stage, with each block's and each stream's CRC checked.
// Every count read from the stream is bounded before use: the block size by its level, the start
// pointer by the block's length, the runs by the room left in the block.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "archivers/core/zip/bunzip2_detail.h"
#include "archivers/core/zip/decoders.h"
#include "archivers/core/plain_loop.h"

namespace zip {
namespace {

using bzip2_detail::Failure;

constexpr std::size_t kInBuffer = 64 * 1024;
constexpr std::size_t kOutBuffer = 256 * 1024;
constexpr unsigned kMaxGroups = 6;
constexpr unsigned kMaxSelectors = 18002;  // what 900k blocks can need; more are read and ignored
constexpr unsigned kMaxAlpha = 258;
constexpr unsigned kMaxCodeLen = 20;
constexpr unsigned kGroupSize = 50;
constexpr unsigned kRootBits = 10;
constexpr std::uint32_t kFirstBlockCap = 16 * 1024;  // links room before a block shows it needs more

// The loops over every byte of a block (see plain_loop.h): links and counters no input can steer.

KELDORA_PLAIN_LOOP void fillRun(std::uint32_t* to, std::uint32_t run, std::uint8_t b) {
  for (std::uint32_t i = 0; i < run; ++i) to[i] = b;
}

// Counts sorted into starts: each position's link to the next in the original order goes into
// the high bits of `tt`, the inverse links into `lf`.
KELDORA_PLAIN_LOOP void linkBlock(std::uint32_t* tt, std::uint32_t* lf, std::uint32_t* start, std::uint32_t n) {
  for (std::uint32_t i = 0; i < n; ++i) {
    std::uint32_t b = tt[i] & 0xFF;
    std::uint32_t j = start[b]++;
    tt[j] |= i << 8;
    lf[i] = j << 8 | b;
  }
}

struct Walk {
  std::uint32_t fwd, back, lastBack;
};

// The first half of the block forwards and the second half backwards, at once.
KELDORA_PLAIN_LOOP void walkBlock(const std::uint32_t* tt, const std::uint32_t* lf, std::uint8_t* bytes,
                                  std::uint32_t n, Walk& w) {
  const std::uint32_t half = n / 2;
  std::uint32_t fwd = w.fwd, back = w.back, lastBack = w.lastBack;
  for (std::uint32_t k = 0; k < half; ++k) {
    std::uint32_t e = tt[fwd], f = lf[back];
    bytes[k] = static_cast<std::uint8_t>(e);
    bytes[n - 1 - k] = static_cast<std::uint8_t>(f);
    fwd = e >> 8;
    lastBack = back;
    back = f >> 8;
  }
  w = {fwd, back, lastBack};
}

// The block CRC: CRC-32 with the same polynomial, processed most significant bit first.
struct BlockCrcTable {
  std::uint32_t t[256];
  BlockCrcTable() {
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i << 24;
      for (int k = 0; k < 8; ++k) c = (c << 1) ^ (0x04C11DB7u & (0u - (c >> 31)));
      t[i] = c;
    }
  }
};
const BlockCrcTable& blockCrcTable() {
  static const BlockCrcTable t;
  return t;
}

// One group's code: a direct table for codes up to kRootBits, then canonical ranges for longer ones.
struct HuffmanGroup {
  std::uint16_t fast[1u << kRootBits];  // symbol << 5 | length; 0 = longer than the root bits
  std::uint32_t limit[kMaxCodeLen + 2];  // largest code of each length (left-aligned to 20 bits), exclusive
  std::uint32_t firstCode[kMaxCodeLen + 1];
  std::uint16_t firstIndex[kMaxCodeLen + 1];
  std::uint16_t sorted[kMaxAlpha];
  unsigned maxLen = 0;
};

class Bunzip2 {
 public:
  Bunzip2(base::ByteReader& in, std::uint64_t packedSize, base::ByteWriter& out, std::uint64_t limit)
      : reader_(in), packedLeft_(packedSize), writer_(out), limit_(limit) {}
  DecodeResult run(Failure* why);
  void takeBlocksFrom(bzip2_detail::BlockFeed* feed) { feed_ = feed; }
  // For a worker: the block after the signature that ends `skip` bits into the input.
  DecodeStatus blockAfter(unsigned skip, std::uint32_t& blockCrc) {
    for (; skip > 32; skip -= 32) {
      std::uint32_t v;
      if (!get(32, v)) return ended();
    }
    std::uint32_t v;
    if (!get(skip, v)) return ended();
    DecodeStatus s = block(9, blockCrc);
    if (s == DecodeStatus::ok && !flush()) s = DecodeStatus::writeFailed;
    return s;
  }
  std::uint64_t bitPosition() const {
    return (totalRead_ - static_cast<std::uint64_t>(inEnd_ - in_)) * 8 - bitCount_;
  }
  std::uint32_t lastLength() const { return lastLength_; }
  // Works in `m`'s arrays (where they are larger than its own), and hands them back.
  void adopt(bzip2_detail::BlockMemory& m) {
    if (m.linksCap > blockCap_) {
      tt_ = std::move(m.links);
      blockCap_ = m.linksCap;
    }
    if (m.backLinksCap > lfCap_) {
      lf_ = std::move(m.backLinks);
      bytes_ = std::move(m.bytes);
      lfCap_ = m.backLinksCap;
    }
    if (m.outCap > outCap_ && outLen_ == 0) {
      outBuf_ = std::move(m.out);
      outCap_ = m.outCap;
    }
  }
  void release(bzip2_detail::BlockMemory& m) {
    m.links = std::move(tt_);
    m.linksCap = blockCap_;
    m.backLinks = std::move(lf_);
    m.bytes = std::move(bytes_);
    m.backLinksCap = lfCap_;
    m.out = std::move(outBuf_);
    m.outCap = outCap_;
  }
  std::uint32_t lastOrigin() const { return lastOrigin_; }

 private:
  bool fillInput();
  // Most significant bit first; bits_ is left-aligned.
  bool need(unsigned n) {
    while (bitCount_ < n) {
      if (in_ == inEnd_ && !fillInput()) return false;
      bits_ |= static_cast<std::uint64_t>(*in_++) << (56 - bitCount_);
      bitCount_ += 8;
    }
    return true;
  }
  std::uint32_t take(unsigned n) {
    if (n == 0) return 0;
    std::uint32_t v = static_cast<std::uint32_t>(bits_ >> (64 - n));
    bits_ <<= n;
    bitCount_ -= n;
    return v;
  }
  bool get(unsigned n, std::uint32_t& v) {
    if (!need(n)) return false;
    v = take(n);
    return true;
  }
  DecodeStatus ended() const { return reader_.failed() ? DecodeStatus::readFailed : DecodeStatus::truncated; }
  DecodeStatus fail(Failure f) {
    failure_ = f;
    return DecodeStatus::corrupt;
  }

  DecodeStatus stream(unsigned level, bool& more);
  DecodeStatus block(unsigned level, std::uint32_t& blockCrc);
  bool buildGroup(const std::uint8_t* lens, unsigned alphaSize, HuffmanGroup& g);
  bool decodeSymbol(const HuffmanGroup& g, unsigned& sym, DecodeStatus& status);
  DecodeStatus emit(std::uint32_t count, std::uint32_t& crc);
  bool put(std::uint8_t byte, std::uint32_t count);
  bool flush();
  bool makeRoom();
  bool takeBlock(unsigned level, std::uint32_t& blockCrc);
  void skipTo(std::uint64_t bit);

  base::ByteReader& reader_;
  std::uint64_t packedLeft_;
  base::ByteWriter& writer_;
  std::uint64_t limit_;

  std::size_t inCap_ = static_cast<std::size_t>(std::min<std::uint64_t>(kInBuffer, packedLeft_ ? packedLeft_ : 1));
  std::unique_ptr<std::uint8_t[]> inBuf_{new std::uint8_t[inCap_]};
  const std::uint8_t* in_ = inBuf_.get();
  const std::uint8_t* inEnd_ = inBuf_.get();
  bool inputDone_ = false;
  std::uint64_t totalRead_ = 0;
  std::uint64_t bits_ = 0;
  unsigned bitCount_ = 0;

  // Grown to the largest block met so far and left uninitialised.
  std::uint32_t* reserveLinks(std::uint32_t cap, std::uint32_t keep) {
    if (cap > blockCap_) {
      std::unique_ptr<std::uint32_t[]> bigger(new std::uint32_t[cap]);
      if (keep) std::memcpy(bigger.get(), tt_.get(), keep * sizeof(std::uint32_t));
      tt_ = std::move(bigger);
      blockCap_ = cap;
    }
    return tt_.get();
  }
  std::uint32_t blockCap_ = 0;
  std::uint32_t lfCap_ = 0;
  std::unique_ptr<std::uint32_t[]> tt_;  // the block: byte in the low 8 bits, then the next position
  std::unique_ptr<std::uint32_t[]> lf_;  // the same with the previous position
  std::unique_ptr<std::uint8_t[]> bytes_;  // the block in its original order, before the run-length stage
  std::unique_ptr<HuffmanGroup[]> groups_{new HuffmanGroup[kMaxGroups]};
  std::unique_ptr<std::uint8_t[]> selectors_{new std::uint8_t[kMaxSelectors]};

  // Starts small and grows to kOutBuffer before the first flush, as short outputs are common.
  std::size_t outCap_ = 16 * 1024;
  std::unique_ptr<std::uint8_t[]> outBuf_{new std::uint8_t[outCap_]};
  std::size_t outLen_ = 0;
  std::uint64_t written_ = 0;
  std::uint64_t produced_ = 0;
  std::uint32_t crc_ = 0;
  bool tooLong_ = false;
  bool writeFailed_ = false;
  Failure failure_ = Failure::none;
  bzip2_detail::BlockFeed* feed_ = nullptr;
  std::uint32_t lastLength_ = 0, lastOrigin_ = 0;
};

bool Bunzip2::fillInput() {
  if (inputDone_) return false;
  std::size_t want = inCap_;
  if (want > packedLeft_) want = static_cast<std::size_t>(packedLeft_);
  std::size_t got = want ? reader_.read(inBuf_.get(), want) : 0;
  if (got > want) got = want;
  packedLeft_ -= got;
  totalRead_ += got;
  if (got < want || packedLeft_ == 0) inputDone_ = true;
  in_ = inBuf_.get();
  inEnd_ = in_ + got;
  return got > 0;
}

// A full output buffer: grown while it is small, written out once it is not.
bool Bunzip2::makeRoom() {
  if (outCap_ >= kOutBuffer) return flush();
  std::unique_ptr<std::uint8_t[]> bigger(new std::uint8_t[outCap_ * 2]);
  std::memcpy(bigger.get(), outBuf_.get(), outLen_);
  outBuf_ = std::move(bigger);
  outCap_ *= 2;
  return true;
}

bool Bunzip2::flush() {
  if (outLen_ == 0) return true;
  crc_ = crc32(crc_, outBuf_.get(), outLen_);
  if (!writer_.write(outBuf_.get(), outLen_)) {
    writeFailed_ = true;
    return false;
  }
  written_ += outLen_;
  outLen_ = 0;
  return true;
}

// Appends `count` copies of `byte`, stopping at the declared size.
bool Bunzip2::put(std::uint8_t byte, std::uint32_t count) {
  if (count > limit_ - produced_) {
    count = static_cast<std::uint32_t>(limit_ - produced_);
    tooLong_ = true;
  }
  produced_ += count;
  while (count) {
    if (outLen_ == outCap_ && !makeRoom()) return false;
    std::size_t n = std::min<std::size_t>(count, outCap_ - outLen_);
    std::memset(outBuf_.get() + outLen_, byte, n);
    outLen_ += n;
    count -= static_cast<std::uint32_t>(n);
  }
  return !tooLong_;
}

bool Bunzip2::buildGroup(const std::uint8_t* lens, unsigned alphaSize, HuffmanGroup& g) {
  unsigned count[kMaxCodeLen + 1] = {};
  for (unsigned i = 0; i < alphaSize; ++i) ++count[lens[i]];
  // Refuse over-subscribed codes; an incomplete one is allowed (its unused codes are errors when met).
  std::int64_t left = 1;
  for (unsigned len = 1; len <= kMaxCodeLen; ++len) {
    left = (left << 1) - count[len];
    if (left < 0) return false;
  }
  // Symbols by length, in symbol order within a length.
  std::uint16_t next[kMaxCodeLen + 1];
  unsigned idx = 0;
  for (unsigned len = 1; len <= kMaxCodeLen; ++len) {
    g.firstIndex[len] = next[len] = static_cast<std::uint16_t>(idx);
    idx += count[len];
  }
  for (unsigned s = 0; s < alphaSize; ++s) g.sorted[next[lens[s]]++] = static_cast<std::uint16_t>(s);
  std::memset(g.fast, 0, sizeof g.fast);
  std::uint32_t code = 0;
  g.maxLen = 0;
  for (unsigned len = 1; len <= kMaxCodeLen; ++len) {
    g.firstCode[len] = code;
    // limit: first code (left-aligned to 20 bits) that is past this length's range
    std::uint32_t end = code + count[len];
    g.limit[len] = end << (kMaxCodeLen - len);
    if (count[len]) g.maxLen = len;
    if (len <= kRootBits) {
      for (std::uint32_t c = code; c < end; ++c) {
        unsigned sym = g.sorted[g.firstIndex[len] + (c - code)];
        std::uint32_t from = c << (kRootBits - len), to = (c + 1) << (kRootBits - len);
        for (std::uint32_t k = from; k < to; ++k) g.fast[k] = static_cast<std::uint16_t>(sym << 5 | len);
      }
    }
    code = end << 1;
  }
  return true;
}

bool Bunzip2::decodeSymbol(const HuffmanGroup& g, unsigned& sym, DecodeStatus& status) {
  if (bitCount_ < kMaxCodeLen) need(kMaxCodeLen);  // near the end fewer may be there
  std::uint32_t top = static_cast<std::uint32_t>(bits_ >> (64 - kMaxCodeLen));
  std::uint16_t f = g.fast[top >> (kMaxCodeLen - kRootBits)];
  unsigned len;
  if (f) {
    len = f & 31;
    sym = f >> 5;
  } else {
    len = kRootBits + 1;
    while (len <= g.maxLen && top >= g.limit[len]) ++len;
    if (len > g.maxLen) {
      status = bitCount_ < kMaxCodeLen ? ended() : fail(Failure::badCode);
      return false;
    }
    std::uint32_t c = top >> (kMaxCodeLen - len);
    sym = g.sorted[g.firstIndex[len] + (c - g.firstCode[len])];
  }
  if (len > bitCount_) {
    status = ended();
    return false;
  }
  take(len);
  return true;
}

DecodeStatus Bunzip2::block(unsigned level, std::uint32_t& blockCrc) {
  std::uint32_t v;
  if (!get(32, blockCrc) || !get(1, v)) return ended();
  if (v) return fail(Failure::randomised);  // produced only by versions from the last century
  std::uint32_t origPtr;
  if (!get(24, origPtr)) return ended();
  const std::uint32_t maxBlock = 100000u * level;
  if (origPtr >= maxBlock + 10) return fail(Failure::badHeader);

  // Which byte values occur.
  std::uint32_t used16;
  if (!get(16, used16)) return ended();
  std::uint8_t seqToByte[256];
  unsigned inUse = 0;
  for (unsigned i = 0; i < 16; ++i) {
    if (!(used16 & (0x8000u >> i))) continue;
    std::uint32_t bitsUsed;
    if (!get(16, bitsUsed)) return ended();
    for (unsigned j = 0; j < 16; ++j)
      if (bitsUsed & (0x8000u >> j)) seqToByte[inUse++] = static_cast<std::uint8_t>(i * 16 + j);
  }
  if (inUse == 0) return fail(Failure::badHeader);
  const unsigned alphaSize = inUse + 2;

  std::uint32_t nGroups, nSelectors;
  if (!get(3, nGroups) || !get(15, nSelectors)) return ended();
  if (nGroups < 2 || nGroups > kMaxGroups || nSelectors < 1) return fail(Failure::badHeader);
  std::uint8_t mtfGroups[kMaxGroups] = {0, 1, 2, 3, 4, 5};
  for (std::uint32_t i = 0; i < nSelectors; ++i) {
    unsigned j = 0;
    for (;;) {
      if (!get(1, v)) return ended();
      if (!v) break;
      if (++j >= nGroups) return fail(Failure::badHeader);
    }
    std::uint8_t g = mtfGroups[j];
    for (; j > 0; --j) mtfGroups[j] = mtfGroups[j - 1];
    mtfGroups[0] = g;
    if (i < kMaxSelectors) selectors_[i] = g;
  }
  if (nSelectors > kMaxSelectors) nSelectors = kMaxSelectors;

  for (unsigned t = 0; t < nGroups; ++t) {
    std::uint8_t lens[kMaxAlpha];
    std::uint32_t cur;
    if (!get(5, cur)) return ended();
    for (unsigned s = 0; s < alphaSize; ++s) {
      for (;;) {
        if (cur < 1 || cur > kMaxCodeLen) return fail(Failure::badHeader);
        if (!get(1, v)) return ended();
        if (!v) break;
        if (!get(1, v)) return ended();
        cur += v ? -1 : 1;
      }
      lens[s] = static_cast<std::uint8_t>(cur);
    }
    if (!buildGroup(lens, alphaSize, groups_[t])) return fail(Failure::oversubscribed);
  }

  // Symbols -> bytes of the BWT output, counted per value for the inverse transform.
  // The arrays grow with the block actually decoded (never past the level's limit), so a small block
  // neither maps nor touches the megabytes a full one needs.
  std::uint32_t* tt = reserveLinks(std::min(maxBlock, kFirstBlockCap), 0);
  std::uint32_t counts[256] = {};
  std::uint8_t mtf[256];
  for (unsigned i = 0; i < 256; ++i) mtf[i] = static_cast<std::uint8_t>(i);
  std::uint32_t n = 0;
  std::uint32_t run = 0, runWeight = 1;
  unsigned groupLeft = 0, selector = 0;
  const HuffmanGroup* g = nullptr;
  const unsigned eob = inUse + 1;
  for (;;) {
    if (groupLeft == 0) {
      if (selector >= nSelectors) return fail(Failure::badData);
      g = &groups_[selectors_[selector++]];
      groupLeft = kGroupSize;
    }
    --groupLeft;
    unsigned sym;
    DecodeStatus st;
    if (!decodeSymbol(*g, sym, st)) return st;
    if (sym <= 1) {  // RUNA / RUNB: a run of the front byte, its length in bijective base 2
      if (runWeight >= (1u << 21)) return fail(Failure::badData);
      run += runWeight << sym;
      runWeight <<= 1;
      continue;
    }
    if (run) {
      if (run > maxBlock - n) return fail(Failure::badData);
      if (run > blockCap_ - n) tt = reserveLinks(std::min(maxBlock, std::max(n + run, blockCap_ * 2)), n);
      std::uint8_t b = seqToByte[mtf[0]];
      counts[b] += run;
      fillRun(tt + n, run, b);
      n += run;
      run = 0;
      runWeight = 1;
    }
    if (sym == eob) break;
    if (n >= maxBlock) return fail(Failure::badData);
    if (n == blockCap_) tt = reserveLinks(std::min(maxBlock, blockCap_ * 2), n);
    unsigned pos = sym - 1;
    std::uint8_t m = mtf[pos];
    std::memmove(mtf + 1, mtf, pos);
    mtf[0] = m;
    std::uint8_t b = seqToByte[m];
    ++counts[b];
    tt[n++] = b;
  }
  if (origPtr >= n) return fail(Failure::badHeader);
  lastLength_ = n;
  lastOrigin_ = origPtr;

  // Inverse BWT. Following the links is one cache miss after another, so the block is walked from
  // both ends at once: forwards through `tt_` (each position to the next in the original order) and
  // backwards through `lf_` (the inverse links) from the start pointer, which is the last byte.
  std::uint32_t start[256];
  std::uint32_t sum = 0;
  for (unsigned i = 0; i < 256; ++i) {
    start[i] = sum;
    sum += counts[i];
  }
  if (lfCap_ < n) {
    lf_.reset(new std::uint32_t[n]);
    bytes_.reset(new std::uint8_t[n]);
    lfCap_ = n;
  }
  std::uint32_t* lf = lf_.get();
  linkBlock(tt, lf, start, n);
  std::uint8_t* bytes = bytes_.get();
  const std::uint32_t half = n / 2;
  Walk w{tt[origPtr] >> 8, origPtr, origPtr};
  walkBlock(tt, lf, bytes, n, w);
  std::uint32_t fwd = w.fwd, back = w.back, lastBack = w.lastBack;
  if (n - half > half) {
    bytes[half] = static_cast<std::uint8_t>(lf[back]);
    lastBack = back;
  }
  // The two walks meet only if the links form the one cycle a real transform gives.
  if (fwd != lastBack) return fail(Failure::brokenLinks);

  std::uint32_t crc = 0xFFFFFFFFu;
  DecodeStatus st = emit(n, crc);
  if (st != DecodeStatus::ok) return st;
  if (~crc != blockCrc) return fail(Failure::badCrc);
  return DecodeStatus::ok;
}

// Undoes the first run-length stage (four equal bytes, then a count) over the block's bytes.
DecodeStatus Bunzip2::emit(std::uint32_t count, std::uint32_t& crcOut) {
  const auto& ct = blockCrcTable().t;
  std::uint32_t crc = crcOut;
  int last = -1;
  unsigned same = 0;
  const std::uint8_t* bytes = bytes_.get();
  std::uint8_t* out = outBuf_.get();
  std::size_t len = outLen_;
  // Plain bytes go straight into the output buffer; runs and the edges take the careful route.
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint8_t b = bytes[i];
    if (same == 4) {
      for (unsigned k = 0; k < b; ++k) crc = (crc << 8) ^ ct[(crc >> 24) ^ last];
      outLen_ = len;
      if (!put(static_cast<std::uint8_t>(last), b)) return writeFailed_ ? DecodeStatus::writeFailed : DecodeStatus::tooLong;
      len = outLen_;
      out = outBuf_.get();
      same = 0;
      last = -1;
      continue;
    }
    same = (b == last) ? same + 1 : 1;
    last = b;
    crc = (crc << 8) ^ ct[(crc >> 24) ^ b];
    if (produced_ == limit_ || len == outCap_) {
      outLen_ = len;
      if (!put(b, 1)) return writeFailed_ ? DecodeStatus::writeFailed : DecodeStatus::tooLong;
      len = outLen_;
      out = outBuf_.get();
      continue;
    }
    out[len++] = b;
    ++produced_;
  }
  outLen_ = len;
  // Four equal bytes at the very end promise a count that never came.
  if (same == 4) return fail(Failure::badData);
  crcOut = crc;
  return DecodeStatus::ok;
}

DecodeStatus Bunzip2::stream(unsigned level, bool& more) {
  std::uint32_t combined = 0;
  for (;;) {
    std::uint32_t hi, lo;
    if (!get(24, hi) || !get(24, lo)) return ended();
    if (hi == 0x314159 && lo == 0x265359) {
      std::uint32_t blockCrc;
      if (feed_ && takeBlock(level, blockCrc)) {
        if (tooLong_) return DecodeStatus::tooLong;
        if (writeFailed_) return DecodeStatus::writeFailed;
        combined = ((combined << 1) | (combined >> 31)) ^ blockCrc;
        continue;
      }
      DecodeStatus st = block(level, blockCrc);
      if (st != DecodeStatus::ok) return st;
      combined = ((combined << 1) | (combined >> 31)) ^ blockCrc;
      continue;
    }
    if (hi == 0x177245 && lo == 0x385090) {
      std::uint32_t streamCrc;
      if (!get(32, streamCrc)) return ended();
      if (streamCrc != combined) return fail(Failure::badCrc);
      take(bitCount_ & 7);  // streams are byte-aligned
      more = true;
      return DecodeStatus::ok;
    }
    return fail(Failure::badHeader);
  }
}

// A block a worker decoded, when it is the one here and within this stream's level.
bool Bunzip2::takeBlock(unsigned level, std::uint32_t& blockCrc) {
  const bzip2_detail::BlockResult* b = feed_->at(bitPosition() - 48);
  const std::uint32_t maxBlock = 100000u * level;
  if (!b || b->length > maxBlock || b->origin >= maxBlock + 10) return false;
  const std::uint8_t* p = b->bytes.data();
  for (std::size_t left = b->bytes.size(); left;) {
    if (outLen_ == outCap_ && !makeRoom()) return true;
    std::size_t n = std::min(left, outCap_ - outLen_);
    if (n > limit_ - produced_) {
      n = static_cast<std::size_t>(limit_ - produced_);
      tooLong_ = true;
    }
    std::memcpy(outBuf_.get() + outLen_, p, n);
    outLen_ += n;
    produced_ += n;
    p += n;
    left -= n;
    if (tooLong_) return true;
  }
  blockCrc = b->crc;
  skipTo(b->endBit);
  return true;
}

void Bunzip2::skipTo(std::uint64_t bit) {
  std::uint64_t skip = bit - bitPosition();
  if (skip <= bitCount_) {
    take(static_cast<unsigned>(skip));
    return;
  }
  skip -= bitCount_;
  bits_ = 0;
  bitCount_ = 0;
  for (std::uint64_t bytes = skip / 8; bytes;) {
    if (in_ == inEnd_ && !fillInput()) return;  // the next read reports the end
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, static_cast<std::uint64_t>(inEnd_ - in_)));
    in_ += n;
    bytes -= n;
  }
  std::uint32_t v;
  get(static_cast<unsigned>(skip % 8), v);
}

DecodeResult Bunzip2::run(Failure* why) {
  DecodeStatus status = DecodeStatus::ok;
  bool first = true;
  for (;;) {
    // A stream header; after the first stream, anything else ends the data (as the bzip2 tool does).
    std::uint32_t magic;
    if (!need(32)) {
      if (first) status = ended();
      break;
    }
    magic = static_cast<std::uint32_t>(bits_ >> 32);
    unsigned level = (magic & 0xFF) - '0';
    if ((magic >> 8) != 0x425A68 || level < 1 || level > 9) {
      if (first) status = fail(Failure::badHeader);
      break;
    }
    take(32);
    bool more = false;
    status = stream(level, more);
    if (status != DecodeStatus::ok) break;
    first = false;
  }
  if (tooLong_) status = DecodeStatus::tooLong;
  if (writeFailed_) status = DecodeStatus::writeFailed;
  if (!writeFailed_ && !flush()) status = DecodeStatus::writeFailed;
  if (why) *why = status == DecodeStatus::corrupt ? failure_ : Failure::none;
  DecodeResult r;
  r.status = status;
  r.written = written_;
  r.crc32 = crc_;
  r.consumed = totalRead_ - static_cast<std::uint64_t>(inEnd_ - in_) - bitCount_ / 8;
  return r;
}

}  // namespace

namespace bzip2_detail {
DecodeResult bunzip2(base::ByteReader& in, std::uint64_t packedSize, base::ByteWriter& out, std::uint64_t limit,
                     Failure* why) {
  Bunzip2 d(in, packedSize, out, limit);
  return d.run(why);
}

DecodeResult bunzip2WithFeed(base::ByteReader& in, std::uint64_t packedSize, base::ByteWriter& out,
                             std::uint64_t limit, BlockFeed& feed) {
  Bunzip2 d(in, packedSize, out, limit);
  d.takeBlocksFrom(&feed);
  return d.run(nullptr);
}

std::vector<BlockResult> decodeBlocks(const std::uint8_t* data, std::size_t size, std::size_t chunkLength,
                                      std::uint64_t firstBit, std::size_t outputCap, const std::atomic<bool>& abandon,
                                      BlockMemories* memories) {
  constexpr std::uint64_t kSignature = 0x314159265359u;
  struct Lent {
    BlockMemories* from;
    std::unique_ptr<BlockMemory> m;
    ~Lent() {
      if (from) from->give(std::move(m));
    }
  } lent{memories, memories ? memories->take() : std::make_unique<BlockMemory>()};
  std::vector<BlockResult> blocks;
  std::size_t kept = 0;
  std::uint64_t window = 0;  // the last 64 bits read, most significant first
  std::uint64_t next = 0;    // a block's signature cannot start before the end of the one before
  for (std::size_t i = 0; i < size && i < chunkLength + 6 && kept < outputCap; ++i) {
    window = window << 8 | data[i];
    if (i < 5) continue;
    for (unsigned s = 0; s < 8; ++s) {
      if (((window >> s) & 0xFFFFFFFFFFFFu) != kSignature) continue;
      const std::uint64_t sig = (static_cast<std::uint64_t>(i) + 1) * 8 - 48 - s;
      if (sig >= static_cast<std::uint64_t>(chunkLength) * 8 || sig < next) continue;
      if (abandon.load(std::memory_order_relaxed)) return blocks;
      BlockResult b;
      b.signatureBit = firstBit + sig;
      struct Collect : base::ByteWriter {
        std::vector<std::uint8_t>* v;
        bool write(const std::uint8_t* src, std::size_t n) override {
          v->insert(v->end(), src, src + n);
          return true;
        }
      } collect;
      collect.v = &b.bytes;
      const std::size_t from = static_cast<std::size_t>(sig / 8);
      base::MemoryReader reader(data + from, size - from);
      Bunzip2 d(reader, size - from, collect, outputCap - kept);
      d.adopt(*lent.m);
      const DecodeStatus st = d.blockAfter(static_cast<unsigned>(sig % 8) + 48, b.crc);
      d.release(*lent.m);
      if (st != DecodeStatus::ok) continue;
      b.length = d.lastLength();
      b.origin = d.lastOrigin();
      b.endBit = firstBit + from * 8 + d.bitPosition();
      next = b.endBit - firstBit;
      kept += b.bytes.size();
      blocks.push_back(std::move(b));
    }
  }
  return blocks;
}
}  // namespace bzip2_detail

DecodeResult bunzip2(base::ByteReader& in, std::uint64_t packedSize, base::ByteWriter& out, std::uint64_t limit) {
  return bzip2_detail::bunzip2(in, packedSize, out, limit, nullptr);
}

}  // namespace zip
