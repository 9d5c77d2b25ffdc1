#pragma once
// Helpers of the fuzz targets that are not under test: they run without sanitizer checks and
// without coverage, so that they cost little per input and their branches do not count as
// progress for the fuzzer. Byte sinks that keep only a count and a CRC, so that a decoder's
// output costs no memory however long it is.
#include <cstddef>
#include <cstdint>

#include "base/byte_stream.h"

#if defined(__clang__)
#define FUZZ_PLAIN __attribute__((no_sanitize("address", "undefined", "coverage")))
#else
#define FUZZ_PLAIN
#endif

namespace fuzzplain {

namespace detail {

// Slicing by eight: t[k][b] is the CRC of byte b followed by k zero bytes.
template <typename T, unsigned Poly>
struct Tables {
  T t[8][256];
  Tables() {
    for (unsigned i = 0; i < 256; ++i) {
      unsigned c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ Poly : c >> 1;
      t[0][i] = static_cast<T>(c);
    }
    for (unsigned i = 0; i < 256; ++i)
      for (int k = 1; k < 8; ++k) t[k][i] = static_cast<T>((t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF]);
  }
};

template <typename T, unsigned Poly>
FUZZ_PLAIN inline std::uint32_t crc(std::uint32_t c, const std::uint8_t* p, std::size_t n) {
  static const Tables<T, Poly> tables;
  const auto& t = tables.t;
  while (n >= 8) {
    std::uint32_t lo = c ^ (p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24);
    c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^ t[3][p[4]] ^
        t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    p += 8;
    n -= 8;
  }
  while (n--) c = (c >> 8) ^ t[0][(c ^ *p++) & 0xFF];
  return c;
}

}  // namespace detail

inline std::uint32_t crc32(std::uint32_t crc, const std::uint8_t* p, std::size_t n) {
  return ~detail::crc<std::uint32_t, 0xEDB88320u>(~crc, p, n);
}

inline std::uint16_t crc16(std::uint16_t crc, const std::uint8_t* p, std::size_t n) {
  return static_cast<std::uint16_t>(detail::crc<std::uint16_t, 0xA001u>(crc, p, n));
}

// CRC-16 with the signature of crc32(), for whatever takes either.
inline std::uint32_t crc16Wide(std::uint32_t crc, const std::uint8_t* p, std::size_t n) {
  return crc16(static_cast<std::uint16_t>(crc), p, n);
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
