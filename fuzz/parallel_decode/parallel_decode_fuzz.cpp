// The parallel decoders against the one-thread ones on the same input: the same status, bytes,
// CRC and end of stream, whatever the chunks hold. The first byte picks the codec (deflate,
// deflate64, bzip2), the chunk size, the workers and (bit 6) a short trial decode of a deflate
// chunk's candidate start (bzip2: the decoder's own output cap per chunk), so that small inputs
// are cut often; never
// into more than four chunks, as each costs a worker's set-up. Outputs are compared by length
// and CRC, and the worker pools are kept for the whole run.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <vector>

#include "archivers/core/worker_pool.h"
#include "archivers/core/zip/parallel_decode.h"
#include "fuzz/common/plain.h"

namespace {

constexpr std::uint64_t kCap = 256 * 1024;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "parallel decode fuzz: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const std::size_t kChunks[8] = {7, 33, 100, 257, 1024, 4099, 65536, 1 << 20};
  const unsigned codec = data[0] % 3;
  const unsigned workers = 1 + ((data[0] >> 5) & 1);
  ++data;
  --size;
  const std::size_t chunk = std::max(kChunks[(data[-1] >> 2) & 7], size / 4 + 1);

  base::MemoryReader reader(data, size);
  fuzzplain::Crc32Sink one;
  zip::DecodeResult want = codec == 2 ? zip::bunzip2(reader, size, one, kCap) : zip::inflate(reader, size, one, kCap, codec == 1);

  static archivers::WorkerPool pools[2] = {archivers::WorkerPool(1), archivers::WorkerPool(2)};
  static zip::DecodeMemory memory;
  zip::ParallelDecode how;
  how.memory = &memory;
  how.pool = &pools[workers - 1];
  how.chunkSize = chunk;
  how.trialSymbols = (data[-1] & 0x40) ? 4096 : 0;
  // No chunk can add more than the cap to what the walk writes: one symbol more than that still
  // fills a chunk now and then. A bzip2 chunk keeps 64 KiB (its blocks are decoded whole before
  // they count, and the walk stops at the cap anyway), or with bit 6 the decoder's own choice (1 MiB
  // and up), so that a kept block can pass the walk's cap and a worker's output buffer can fill.
  // A deflate64 chunk of up to 16 KiB keeps its own choice too (1 MiB, the cap's 256 Ki symbols).
  how.outputCap = codec == 2 ? ((data[-1] & 0x40) ? 0 : 65537)
                  : codec == 1 ? (chunk <= 16384 ? 0 : (kCap + 1) * 4)
                               : (kCap + 1) * 2;
  zip::MemorySource source(data, size);
  fuzzplain::Crc32Sink many;
  zip::DecodeResult got = codec == 2 ? zip::bunzip2Parallel(source, 0, size, many, kCap, how)
                                     : zip::inflateParallel(source, 0, size, many, kCap, codec == 1, how);
  check(got.status == want.status, "status differs");
  check(got.written == want.written && many.total == one.total && many.crc == one.crc, "output differs");
  check(got.crc32 == want.crc32, "CRC differs");
  check(want.status != zip::DecodeStatus::ok || got.consumed == want.consumed, "end of stream differs");
  return 0;
}
