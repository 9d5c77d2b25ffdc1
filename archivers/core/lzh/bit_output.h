#pragma once
// MSB-first bit output into a ByteWriter, with the byte count the encoder's size limit needs.
#include <cstdint>
#include <memory>

#include "archivers/core/lzh/codec.h"

namespace lzh::detail {

class BitOutput {
 public:
  BitOutput(base::ByteWriter& out, std::uint64_t limit) : out_(out), limit_(limit), buf_(new std::uint8_t[kBuf + 8]) {}

  // n <= 32.
  inline void put(std::uint32_t value, int n) {
    acc_ = (acc_ << n) | value;
    count_ += n;
    if (count_ >= 32) {
      count_ -= 32;
      std::uint32_t v = static_cast<std::uint32_t>(acc_ >> count_);
      std::uint8_t* p = buf_.get() + used_;
      p[0] = static_cast<std::uint8_t>(v >> 24);
      p[1] = static_cast<std::uint8_t>(v >> 16);
      p[2] = static_cast<std::uint8_t>(v >> 8);
      p[3] = static_cast<std::uint8_t>(v);
      used_ += 4;
      if (used_ >= kBuf) drain();
    }
  }
  // Pads the last byte with zeros and hands everything to the writer.
  void finish() {
    while (count_ >= 8) {
      count_ -= 8;
      buf_[used_++] = static_cast<std::uint8_t>(acc_ >> count_);
    }
    if (count_) buf_[used_++] = static_cast<std::uint8_t>(acc_ << (8 - count_));
    count_ = 0;
    drain();
  }
  // Appends a bit string: `bitCount` bits, MSB first, from `bytes` (another BitOutput's
  // output, whose bitCount() was taken before its finish()).
  void append(const std::uint8_t* bytes, std::uint64_t bitCount) {
    std::uint64_t whole = bitCount / 8, i = 0;
    for (; i + 4 <= whole; i += 4)
      put((std::uint32_t(bytes[i]) << 24) | (std::uint32_t(bytes[i + 1]) << 16) | (std::uint32_t(bytes[i + 2]) << 8) |
              bytes[i + 3],
          32);
    for (; i < whole; ++i) put(bytes[i], 8);
    int rest = static_cast<int>(bitCount % 8);
    if (rest) put(static_cast<std::uint32_t>(bytes[whole] >> (8 - rest)), rest);
  }
  // Bits produced so far.
  std::uint64_t bitCount() const { return (written_ + used_) * 8 + static_cast<std::uint64_t>(count_); }
  // Bytes produced so far (the pending bits rounded up).
  std::uint64_t size() const { return written_ + used_ + (count_ + 7) / 8; }
  bool failed() const { return failed_; }
  bool overLimit() const { return over_; }

 private:
  static constexpr std::size_t kBuf = 64 * 1024;
  void drain() {
    if (!failed_ && !over_) {
      if (written_ + used_ > limit_) {
        over_ = true;
      } else if (used_ && !out_.write(buf_.get(), used_)) {
        failed_ = true;
      }
    }
    written_ += used_;
    used_ = 0;
  }

  base::ByteWriter& out_;
  std::uint64_t limit_;
  std::unique_ptr<std::uint8_t[]> buf_;
  std::size_t used_ = 0;
  std::uint64_t written_ = 0;
  std::uint64_t acc_ = 0;
  int count_ = 0;
  bool failed_ = false, over_ = false;
};

}  // namespace lzh::detail
