// Members past 4 GiB: sizes and CRC must not depend on 32-bit counters. Streams the
// generated input through the encoder and the encoded bytes through the decoder, with
// nothing the size of the input held anywhere. Takes minutes, so it runs only when
// LZH_BIG_TESTS is set (bench/lzh_codec/run.sh sets it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "archivers/core/lzh/codec.h"

namespace {

constexpr std::uint64_t kSize = (std::uint64_t(4) << 30) + 12345;

// Compressible but never constant: every 4 KiB carries its own index.
class Generator : public base::ByteReader {
 public:
  explicit Generator(std::uint64_t size) : size_(size) {}
  std::size_t read(std::uint8_t* dst, std::size_t n) override {
    if (n > size_ - pos_) n = static_cast<std::size_t>(size_ - pos_);
    for (std::size_t i = 0; i < n; ++i) {
      std::uint64_t p = pos_ + i;
      std::uint64_t block = p >> 12;
      unsigned off = static_cast<unsigned>(p & 4095);
      dst[i] = off < 8 ? static_cast<std::uint8_t>(block >> (8 * off)) : static_cast<std::uint8_t>("lzh stream "[off % 11]);
    }
    pos_ += n;
    return n;
  }

 private:
  std::uint64_t size_, pos_ = 0;
};

// Keeps the packed stream in memory (it is small for this input).
class Sink : public base::ByteWriter {
 public:
  bool write(const std::uint8_t* src, std::size_t n) override {
    bytes.insert(bytes.end(), src, src + n);
    return true;
  }
  std::vector<std::uint8_t> bytes;
};

// Compares the decoder's output with the generator as it arrives.
class Checker : public base::ByteWriter {
 public:
  explicit Checker(std::uint64_t size) : expected_(size) {}
  bool write(const std::uint8_t* src, std::size_t n) override {
    buf_.resize(n);
    if (expected_.read(buf_.data(), n) != n || std::memcmp(buf_.data(), src, n) != 0) return false;
    total += n;
    return true;
  }
  std::uint64_t total = 0;

 private:
  Generator expected_;
  std::vector<std::uint8_t> buf_;
};

TEST(BigStream, PastFourGiB) {
  if (!std::getenv("LZH_BIG_TESTS")) GTEST_SKIP() << "set LZH_BIG_TESTS to run";
  Generator in(kSize);
  Sink packed;
  lzh::EncodeResult r = lzh::encode(lzh::Method::lh7, lzh::Effort::fast, in, packed);
  ASSERT_EQ(lzh::CodecStatus::ok, r.status);
  EXPECT_EQ(kSize, r.originalSize);
  EXPECT_EQ(packed.bytes.size(), r.packedSize);

  base::MemoryReader pin(packed.bytes);
  Checker out(kSize);
  std::uint16_t crc = 0;
  ASSERT_EQ(lzh::CodecStatus::ok, lzh::decode(lzh::Method::lh7, pin, packed.bytes.size(), kSize, out, &crc));
  EXPECT_EQ(kSize, out.total);
  EXPECT_EQ(r.crc16, crc);
}

}  // namespace
