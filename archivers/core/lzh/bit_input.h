#pragma once
// MSB-first bit input over a ByteReader, limited to the member's packed size. Past the end it
// feeds zero bytes, a few of them at most: a stream that keeps reading after that is truncated,
// which ends the decoder instead of letting a huge original size spin on padding.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "archivers/core/crc_combine.h"
#include "archivers/core/lzh/codec.h"

namespace lzh::detail {

class BitInput {
 public:
  static constexpr std::size_t kBufferBytes = 64 * 1024 + 8;

  BitInput(base::ByteReader& in, std::uint64_t packedSize)
      : in_(in), left_(packedSize), own_(new std::uint8_t[kBufferBytes]), buf_(own_.get()) {}
  // Reads through `buffer` (kBufferBytes, the caller's, reused from member to member).
  BitInput(base::ByteReader& in, std::uint64_t packedSize, std::uint8_t* buffer)
      : in_(in), left_(packedSize), buf_(buffer) {}

  // Makes at least 56 bits available (the top of bits_).
  inline void refill() {
    if (count_ >= 56) return;
    if (end_ - pos_ >= 8) {
      const std::uint8_t* p = buf_ + pos_;
      std::uint64_t v = (std::uint64_t(p[0]) << 56) | (std::uint64_t(p[1]) << 48) | (std::uint64_t(p[2]) << 40) |
                        (std::uint64_t(p[3]) << 32) | (std::uint64_t(p[4]) << 24) | (std::uint64_t(p[5]) << 16) |
                        (std::uint64_t(p[6]) << 8) | std::uint64_t(p[7]);
      bits_ |= v >> count_;
      pos_ += (63 - count_) >> 3;
      count_ |= 56;
      return;
    }
    slowRefill();
  }
  // Top n bits (n <= 32) without consuming; call refill() first.
  inline std::uint32_t peek(int n) const { return n ? static_cast<std::uint32_t>(bits_ >> (64 - n)) : 0; }
  inline std::uint64_t window() const { return bits_; }
  inline void skip(int n) {
    bits_ <<= n;
    count_ -= n;
  }
  // n <= 32 bits, refilling as needed.
  inline std::uint32_t get(int n) {
    refill();
    std::uint32_t v = peek(n);
    skip(n);
    return v;
  }
  // The hot loops keep the bit window in locals (a byte store into the output could alias
  // the members otherwise); they take the state, work, and put it back.
  struct State {
    std::uint64_t bits;
    int count;
    const std::uint8_t* next;
    const std::uint8_t* end;  // fast refills need 8 bytes before this
  };
  State take() const { return {bits_, count_, buf_ + pos_, buf_ + end_}; }
  void put(const State& s) {
    bits_ = s.bits;
    count_ = s.count;
    pos_ = static_cast<std::size_t>(s.next - buf_);
  }
  // The fast refill on a taken state; false when the slow path is needed.
  static inline bool refillFast(State& s) {
    if (s.end - s.next < 8) return false;
    const std::uint8_t* p = s.next;
    std::uint64_t v = (std::uint64_t(p[0]) << 56) | (std::uint64_t(p[1]) << 48) | (std::uint64_t(p[2]) << 40) |
                      (std::uint64_t(p[3]) << 32) | (std::uint64_t(p[4]) << 24) | (std::uint64_t(p[5]) << 16) |
                      (std::uint64_t(p[6]) << 8) | std::uint64_t(p[7]);
    s.bits |= v >> s.count;
    s.next += (63 - s.count) >> 3;
    s.count |= 56;
    return true;
  }

  // Bits taken so far, from the member's first.
  std::uint64_t bitPosition() const {
    return (taken_ - static_cast<std::uint64_t>(end_ - pos_) + static_cast<std::uint64_t>(padding_)) * 8 -
           static_cast<std::uint64_t>(count_);
  }
  // Moves forward to `bit` (at or after bitPosition()).
  void skipTo(std::uint64_t bit) {
    std::uint64_t skipBits = bit - bitPosition();
    if (skipBits > static_cast<std::uint64_t>(count_)) {
      skipBits -= static_cast<std::uint64_t>(count_);
      bits_ = 0;
      count_ = 0;
      std::uint64_t bytes = skipBits / 8;
      skipBits %= 8;
      for (;;) {
        std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, end_ - pos_));
        pos_ += take;
        bytes -= take;
        if (!bytes) break;
        pos_ = end_ = 0;
        std::size_t want = left_ < kBuf ? static_cast<std::size_t>(left_) : kBuf;
        std::size_t got = want ? in_.read(buf_, want) : 0;
        taken_ += got;
        left_ -= got;
        if (got < want) left_ = 0;
        end_ = got;
        if (!got) {
          padding_ = kMaxPadding + 1;  // the data ended before the place to go to
          return;
        }
      }
      refill();
    }
    for (; skipBits > 32; skipBits -= 32) skip(32);
    skip(static_cast<int>(skipBits));
  }
  // True once the decoder has gone well past the real end of the data.
  bool overrun() const { return padding_ > kMaxPadding; }
  CodecStatus endStatus() const { return in_.failed() ? CodecStatus::readFailed : CodecStatus::truncated; }

 private:
  static constexpr std::size_t kBuf = kBufferBytes - 8;
  static constexpr int kMaxPadding = 16;

  void slowRefill() {
    while (count_ <= 56) {
      if (pos_ == end_) {
        pos_ = end_ = 0;
        if (left_) {
          std::size_t want = left_ < kBuf ? static_cast<std::size_t>(left_) : kBuf;
          std::size_t got = in_.read(buf_, want);
          taken_ += got;
          left_ -= got;
          if (got < want) left_ = 0;  // short read: the data has ended (or failed)
          end_ = got;
        }
        if (pos_ == end_) {
          ++padding_;
          count_ += 8;
          continue;
        }
        // Enough for the fast path again.
        if (end_ - pos_ >= 8) {
          refill();
          return;
        }
      }
      bits_ |= std::uint64_t(buf_[pos_++]) << (56 - count_);
      count_ += 8;
    }
  }

  base::ByteReader& in_;
  std::uint64_t left_;
  std::unique_ptr<std::uint8_t[]> own_;
  std::uint8_t* buf_;
  std::size_t pos_ = 0, end_ = 0;
  std::uint64_t taken_ = 0;  // bytes read from in_
  std::uint64_t bits_ = 0;
  int count_ = 0;
  int padding_ = 0;
};

// The decoders' output window's memory, kept by a DecoderState between members. Only the
// history in front of a member's first byte is ever read before being written (a match that
// reaches before the member's start), so only it needs the initial fill, and only again
// after a member slid its own bytes into it.
struct WindowMemory {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t size = 0;
  int historyFill = -1;  // the byte the history holds throughout, -1 when it holds anything else
};

// The decoders' output: a flat buffer whose front holds the last `history` bytes, so a match
// never needs a wrap-around mask; full chunks go to the writer (with the CRC) and the history
// slides down. A null CRC is not worked out (a worker's run, whose caller sums its own bytes).
class OutputWindow {
 public:
  OutputWindow(std::size_t history, std::uint8_t fill, base::ByteWriter& out, std::uint16_t* crc,
               WindowMemory& memory)
      : history_(history), memory_(memory), out_(out), crc_(crc) {
    std::size_t size = history + kChunk + kSlack;
    if (memory_.size < size) {
      memory_.bytes.reset(new std::uint8_t[size]);
      memory_.size = size;
      memory_.historyFill = -1;
    }
    buf_ = memory_.bytes.get();
    if (memory_.historyFill != fill) {
      std::memset(buf_, fill, history_);
      memory_.historyFill = fill;
    }
    pos_ = flushed_ = history_;
  }
  std::uint8_t* data() { return buf_; }
  // Starts inside a stream: the history is the given bytes.
  void presetHistory(const std::uint8_t* bytes) {
    std::memcpy(buf_, bytes, history_);
    memory_.historyFill = -1;
  }
  std::size_t pos() const { return pos_; }
  void setPos(std::size_t p) { pos_ = p; }
  // Position past which the decoder must call flush() (a match of up to kSlack - 8 bytes fits).
  std::size_t limit() const { return history_ + kChunk; }
  bool flush() {
    if (pos_ > flushed_) {
      if (crc_) *crc_ = crc16(*crc_, buf_ + flushed_, pos_ - flushed_);
      if (!out_.write(buf_ + flushed_, pos_ - flushed_)) return false;
    }
    if (pos_ >= limit()) {
      memory_.historyFill = -1;
      std::memmove(buf_, buf_ + pos_ - history_, history_);
      pos_ = history_;
    }
    flushed_ = pos_;
    return true;
  }

  // Writes n bytes whose CRC-16 is known straight to the writer (everything before them is
  // flushed): the history becomes their last bytes, and the CRC is combined, not recomputed.
  bool writeThrough(const std::uint8_t* p, std::size_t n, std::uint16_t crcOfP) {
    if (!out_.write(p, n)) return false;
    if (crc_) *crc_ = archivers::crc16Combine(*crc_, crcOfP, n);
    memory_.historyFill = -1;
    if (n >= history_) {
      std::memcpy(buf_, p + n - history_, history_);
    } else {
      std::memmove(buf_, buf_ + pos_ - (history_ - n), history_ - n);
      std::memcpy(buf_ + history_ - n, p, n);
    }
    pos_ = flushed_ = history_;
    return true;
  }

  static constexpr std::size_t kChunk = 256 * 1024;
  static constexpr std::size_t kSlack = 1024;

 private:
  std::size_t history_;
  WindowMemory& memory_;
  std::uint8_t* buf_;
  base::ByteWriter& out_;
  std::uint16_t* crc_;
  std::size_t pos_, flushed_;
};

}  // namespace lzh::detail
