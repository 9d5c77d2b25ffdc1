#pragma once
// Helpers of the fuzz targets that are not under test: they run without sanitizer checks and
// without coverage, so that they cost little per input and their branches do not count as
// progress for the fuzzer. Byte sinks that keep only a count and a CRC, so that a decoder's
// output costs no memory however long it is.
#include <array>
#include <cstddef>
#include <cstdint>

#include "base/byte_stream.h"

#if defined(__clang__)
#define FUZZ_PLAIN __attribute__((no_sanitize("address", "undefined", "coverage")))
#else
#define FUZZ_PLAIN
#endif

namespace fuzzplain {

FUZZ_PLAIN inline std::uint32_t crc32(std::uint32_t crc, const std::uint8_t* p, std::size_t n) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  crc = ~crc;
  while (n--) crc = (crc >> 8) ^ table[(crc ^ *p++) & 0xFF];
  return ~crc;
}

FUZZ_PLAIN inline std::uint16_t crc16(std::uint16_t crc, const std::uint8_t* p, std::size_t n) {
  static const std::array<std::uint16_t, 256> table = [] {
    std::array<std::uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
      unsigned c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xA001u : c >> 1;
      t[i] = static_cast<std::uint16_t>(c);
    }
    return t;
  }();
  while (n--) crc = static_cast<std::uint16_t>((crc >> 8) ^ table[(crc ^ *p++) & 0xFF]);
  return crc;
}

// Counts and checksums what it is given; refuses (as a full disk would) past `cap` bytes.
// `crcAtMark` is the CRC of the first `mark` bytes, once that many came.
class Crc32Sink : public base::ByteWriter {
 public:
  explicit Crc32Sink(std::uint64_t cap = ~std::uint64_t(0)) : cap_(cap) {}
  FUZZ_PLAIN bool write(const std::uint8_t* src, std::size_t n) override {
    if (n > cap_ - total) return false;
    if (total <= mark && mark - total < n) {
      std::size_t head = static_cast<std::size_t>(mark - total);
      crcAtMark = crc32(crc, src, head);
      crc = crc32(crcAtMark, src + head, n - head);
    } else {
      crc = crc32(crc, src, n);
    }
    total += n;
    if (total == mark) crcAtMark = crc;
    return true;
  }
  std::uint64_t total = 0;
  std::uint32_t crc = 0;
  std::uint64_t mark = ~std::uint64_t(0);
  std::uint32_t crcAtMark = 0;

 private:
  std::uint64_t cap_;
};

class Crc16Sink : public base::ByteWriter {
 public:
  explicit Crc16Sink(std::uint64_t cap = ~std::uint64_t(0)) : cap_(cap) {}
  FUZZ_PLAIN bool write(const std::uint8_t* src, std::size_t n) override {
    if (n > cap_ - total) return false;
    crc = crc16(crc, src, n);
    total += n;
    return true;
  }
  std::uint64_t total = 0;
  std::uint16_t crc = 0;

 private:
  std::uint64_t cap_;
};

}  // namespace fuzzplain
