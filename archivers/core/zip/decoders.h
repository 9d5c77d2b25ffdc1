#pragma once
// The ZIP decompressors: stored, deflate, deflate64 and bzip2, streaming between the byte seams.
// Memory stays bounded (a window plus fixed buffers) whatever the sizes in the archive say.
#include <cstddef>
#include <cstdint>

#include "base/byte_stream.h"

namespace zip {

enum class DecodeStatus {
  ok,           // the stream ended where it should and produced exactly what was asked for
  corrupt,      // invalid data: bad table, distance before the start, bad block/stream CRC ...
  truncated,    // the compressed data (or packedSize) ended before the stream did
  readFailed,   // the reader reported an I/O error
  writeFailed,  // the writer refused (disk full, cancelled)
  tooLong,      // the stream would produce more than `limit` bytes
};

const char* decodeStatusText(DecodeStatus status);

struct DecodeResult {
  DecodeStatus status = DecodeStatus::ok;
  std::uint64_t written = 0;   // bytes handed to the writer (never more than limit)
  std::uint32_t crc32 = 0;     // CRC-32 of those bytes
  std::uint64_t consumed = 0;  // compressed bytes taken up to the end of the stream (or up to the error)
};

// Reads at most packedSize bytes from `in`; writes at most `limit` bytes to `out`. A stream that would
// decode past `limit` stops with tooLong after writing exactly `limit` bytes. Output shorter than
// `limit` is still `ok`: the caller compares `written` with the size it expected.
// deflate64: 64 KiB window, length code 285 = 3 + 16 extra bits, distance codes 30 and 31.
DecodeResult inflate(base::ByteReader& in, std::uint64_t packedSize, base::ByteWriter& out,
                     std::uint64_t limit, bool deflate64);

// bzip2 (the "BZh" stream, several concatenated streams accepted), block and stream CRCs checked.
DecodeResult bunzip2(base::ByteReader& in, std::uint64_t packedSize, base::ByteWriter& out,
                     std::uint64_t limit);

// Copies `size` bytes; fewer available is `truncated`.
// Copies `size` bytes, `step` at a time.
DecodeResult copyStored(base::ByteReader& in, std::uint64_t size, base::ByteWriter& out, std::size_t step = 256 * 1024);

// CRC-32 (the ZIP/zlib polynomial), continuing from `crc` (0 to start).
std::uint32_t crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t n);

}  // namespace zip
