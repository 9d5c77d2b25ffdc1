#pragma once
// The property every LZH decoder fuzz target checks: any bytes must end (with any status)
// without reading or writing out of bounds, write no more than the announced size, and report
// the CRC of exactly what was written; and a decoder state reused from run to run must give
// what a fresh decoder gives.
// Input: one byte choosing one of four methods (bit 7: announce a huge size), three bytes of
// original size (little-endian), then the packed stream.
#include <cstdint>
#include <cstdlib>

#include "archivers/core/lzh/codec.h"

namespace fuzzcheck {

class CrcCountingWriter : public base::ByteWriter {
 public:
  bool write(const std::uint8_t* src, std::size_t n) override {
    crc = lzh::crc16(crc, src, n);
    total += n;
    return true;
  }
  std::uint64_t total = 0;
  std::uint16_t crc = 0;
};

inline int checkDecode(const lzh::Method (&methods)[4], const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  lzh::Method method = methods[data[0] & 3];
  std::uint64_t original = data[1] | (data[2] << 8) | (std::uint64_t(data[3] & 0x0F) << 16);
  // Now and then a huge announced size: the decoder must still stop soon after the data ends.
  if (data[0] & 0x80) original = std::uint64_t(1) << 40;
  base::MemoryReader in(data + 4, size - 4);
  CrcCountingWriter out;
  std::uint16_t crc = 0;
  lzh::CodecStatus s = lzh::decode(method, in, size - 4, original, out, &crc);
  if (out.total > original || crc != out.crc) std::abort();
  if (s == lzh::CodecStatus::ok && out.total != original) std::abort();
  if (in.position() > size - 4) std::abort();

  static lzh::DecoderState state;
  base::MemoryReader again(data + 4, size - 4);
  CrcCountingWriter reused;
  std::uint16_t reusedCrc = 0;
  lzh::CodecStatus r = lzh::decode(method, again, size - 4, original, reused, &reusedCrc, &state);
  if (r != s || reused.total != out.total || reusedCrc != crc) std::abort();
  return 0;
}

}  // namespace fuzzcheck
