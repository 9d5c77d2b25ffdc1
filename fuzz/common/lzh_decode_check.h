#pragma once
// The property every LZH decoder fuzz target checks: any bytes must end (with any status)
// without reading or writing out of bounds, write no more than the announced size, and report
// the CRC of exactly what was written; and a decoder state reused from run to run must give
// what a fresh decoder gives.
// Input: one byte choosing one of four methods (bit 7: announce a huge size; bit 6: let the
// announced size stand), three bytes of original size (little-endian), then the packed stream.
// Output past 128 KiB (two windows of the widest method) is refused as a full disk would refuse
// it: longer says nothing new. Without bit 6 the announced size is cut to 32 KiB: the decoders
// hand their output on only every 256 KiB, and a few bytes claiming a long member would spend
// the time of a hundred inputs on output that, within the first 256 KiB, takes no new path
// (any distance reaches into the preset history from the first byte on).
#include <cstdint>
#include <cstdlib>

#include "archivers/core/lzh/codec.h"
#include "fuzz/common/plain.h"

namespace fuzzcheck {

constexpr std::uint64_t kOutputCap = 128 * 1024;
constexpr std::uint64_t kShortMember = 32 * 1024;

inline int checkDecode(const lzh::Method (&methods)[4], const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  lzh::Method method = methods[data[0] & 3];
  std::uint64_t original = data[1] | (data[2] << 8) | (std::uint64_t(data[3] & 0x0F) << 16);
  // Now and then a huge announced size: the decoder must still stop soon after the data ends.
  if (data[0] & 0x80) original = std::uint64_t(1) << 40;
  if (!(data[0] & 0x40) && original > kShortMember) original = kShortMember;
  // Every input goes through the state kept from run to run; an eighth of them (the same ones
  // every time) also through a fresh decoder, which must agree.
  static lzh::DecoderState state;
  base::MemoryReader in(data + 4, size - 4);
  fuzzplain::Crc16Sink out(kOutputCap);
  std::uint16_t crc = 0;
  lzh::CodecStatus s = lzh::decode(method, in, size - 4, original, out, &crc, &state);
  // A refused write ends the member: what the CRC then holds does not matter.
  if (out.total > original || (s != lzh::CodecStatus::writeFailed && crc != out.crc)) std::abort();
  if (s == lzh::CodecStatus::ok && out.total != original) std::abort();
  if (in.position() > size - 4) std::abort();
  if (fuzzplain::crc16(0, data, size) & 7) return 0;

  base::MemoryReader again(data + 4, size - 4);
  fuzzplain::Crc16Sink fresh(kOutputCap);
  std::uint16_t freshCrc = 0;
  lzh::CodecStatus r = lzh::decode(method, again, size - 4, original, fresh, &freshCrc);
  if (r != s || fresh.total != out.total || freshCrc != crc) std::abort();
  return 0;
}

}  // namespace fuzzcheck
