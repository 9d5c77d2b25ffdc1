// -lh0-: the bytes as they are, counted and checked like any other member.
#include <memory>

#include "archivers/core/lzh/codec_internal.h"

namespace lzh::detail {

namespace {
constexpr std::size_t kChunk = 64 * 1024;
}

// The CRC continues from the value in `*crc` and covers a chunk before it is written, so after a
// failed write it includes bytes that may not have gone out.
CodecStatus copyStored(base::ByteReader& in, std::uint64_t packedSize, std::uint64_t originalSize,
                       base::ByteWriter& out, std::uint16_t* crc) {
  // A stored member whose sizes disagree is damaged; copy what both allow, then say so.
  std::uint64_t left = originalSize < packedSize ? originalSize : packedSize;
  std::unique_ptr<std::uint8_t[]> buf(new std::uint8_t[kChunk]);
  while (left) {
    std::size_t want = left < kChunk ? static_cast<std::size_t>(left) : kChunk;
    std::size_t got = in.read(buf.get(), want);
    if (got) {
      *crc = crc16(*crc, buf.get(), got);
      if (!out.write(buf.get(), got)) return CodecStatus::writeFailed;
      left -= got;
    }
    // A short read is taken as the end of the input, so the reader must fill the request whenever
    // it can.
    if (got < want) return in.failed() ? CodecStatus::readFailed : CodecStatus::truncated;
  }
  // With 100 original and 80 packed bytes, 80 are copied and the result is truncated; with the two
  // swapped, 80 are copied and it is corrupt.
  if (originalSize > packedSize) return CodecStatus::truncated;
  if (originalSize < packedSize) return CodecStatus::corrupt;
  return CodecStatus::ok;
}

EncodeResult storeAll(base::ByteReader& in, base::ByteWriter& out, std::uint64_t packedLimit) {
  EncodeResult r;
  std::unique_ptr<std::uint8_t[]> buf(new std::uint8_t[kChunk]);
  for (;;) {
    std::size_t got = in.read(buf.get(), kChunk);
    if (!got) break;
    r.crc16 = crc16(r.crc16, buf.get(), got);
    r.originalSize += got;
    // Checked before the write, so the chunk that passes the limit is not written; a total equal
    // to the limit is still accepted.
    if (r.originalSize > packedLimit) {
      r.status = CodecStatus::notShrinking;
      return r;
    }
    if (!out.write(buf.get(), got)) {
      r.status = CodecStatus::writeFailed;
      return r;
    }
    r.packedSize += got;
  }
  if (in.failed()) r.status = CodecStatus::readFailed;
  return r;
}

}  // namespace lzh::detail
