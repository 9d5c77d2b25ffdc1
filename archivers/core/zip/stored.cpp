/*
 * Copies a member that was stored without compression, keeping its CRC and byte counts, and turns
 * decode statuses into text. copyStored moves the data in pieces of at most `step` bytes until
 * `size` bytes are written or a read or write fails.
 */
#include <memory>

#include "archivers/core/zip/decoders.h"

namespace zip {

const char* decodeStatusText(DecodeStatus status) {
  switch (status) {
    case DecodeStatus::ok: return "ok";
    case DecodeStatus::corrupt: return "corrupt compressed data";
    case DecodeStatus::truncated: return "compressed data ends early";
    case DecodeStatus::readFailed: return "read error";
    case DecodeStatus::writeFailed: return "write error";
    case DecodeStatus::tooLong: return "data longer than its declared size";
  }
  return "unknown";
}

DecodeResult copyStored(base::ByteReader& in, std::uint64_t size, base::ByteWriter& out, std::size_t step) {
  // A step of zero would ask for nothing and look like the end of the data.
  const std::size_t kChunk = step ? step : 1;
  std::unique_ptr<std::uint8_t[]> buf(new std::uint8_t[kChunk]);
  DecodeResult r;
  while (r.written < size) {
    // Compared in 64 bits before narrowing, so a huge size is not cut on a 32-bit build.
    std::size_t want = size - r.written < kChunk ? static_cast<std::size_t>(size - r.written) : kChunk;
    std::size_t got = in.read(buf.get(), want);
    // A short read is fine and the loop asks again; only zero bytes end it.
    if (got == 0) {
      r.status = in.failed() ? DecodeStatus::readFailed : DecodeStatus::truncated;
      return r;
    }
    r.consumed += got;
    r.crc32 = crc32(r.crc32, buf.get(), got);
    if (!out.write(buf.get(), got)) {
      r.status = DecodeStatus::writeFailed;
      return r;
    }
    r.written += got;
  }
  return r;
}

}  // namespace zip
