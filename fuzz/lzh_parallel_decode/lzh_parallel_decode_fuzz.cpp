// The parallel -lh4- to -lh7- decoder against the one-thread one on the same input: the same
// status, and the same bytes and CRC when it succeeds (a failing member's output is thrown
// away; what came out before the failure may only be cut elsewhere, never differ).
// Input: one byte (bits 0-1 the method, 2-4 the chunk size, 5 the workers, 6-7 both set: fresh
// worker buffers), three bytes of
// original size (little-endian, 20 bits, taken as at most 256 KiB: more than a chunk needs to
// know its window and hand over to the one-thread range, and every byte of it is decoded twice
// under the sanitizers; a larger size decodes the same first 256 KiB), then the packed stream.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "archivers/core/lzh/codec.h"
#include "archivers/core/worker_pool.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "lzh parallel decode fuzz: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  static const lzh::Method kMethods[4] = {lzh::Method::lh4, lzh::Method::lh5, lzh::Method::lh6, lzh::Method::lh7};
  static const std::size_t kChunks[8] = {257, 1024, 2053, 4099, 8192, 16411, 65536, 1 << 20};
  const lzh::Method method = kMethods[data[0] & 3];
  const std::size_t chunk = kChunks[(data[0] >> 2) & 7];
  const unsigned workers = 1 + ((data[0] >> 5) & 1);
  constexpr std::uint64_t kMostOriginal = 256u << 10;
  const std::uint64_t original =
      std::min<std::uint64_t>(data[1] | (data[2] << 8) | (std::uint64_t(data[3] & 0x0F) << 16), kMostOriginal);
  const std::uint8_t* packed = data + 4;
  const std::size_t packedSize = size - 4;

  // Both decoders keep their memory from input to input, as an archive's members share it: a
  // fresh window and fresh worker buffers for every input cost more than the decoding itself.
  // Bits 6 and 7 both set give the workers fresh buffers, as for an archive's first long member.
  static lzh::DecoderState oneState, manyState;
  manyState.keepChunkBuffers = (data[0] & 0xC0) != 0xC0;
  base::MemoryReader in(packed, packedSize);
  static base::VectorWriter one, many;  // their room is kept too
  one.bytes.clear();
  many.bytes.clear();
  std::uint16_t crcOne = 0;
  lzh::CodecStatus want = lzh::decode(method, in, packedSize, original, one, &crcOne, &oneState);

  // The pools live from input to input: starting threads is not what is being tested.
  static archivers::WorkerPool poolOf1(1), poolOf2(2);
  archivers::ChunkedDecode how;
  how.pool = workers == 1 ? &poolOf1 : &poolOf2;
  how.chunkSize = chunk;
  auto read = [packed, packedSize](std::uint64_t at, std::uint8_t* dst, std::size_t n) {
    n = std::min<std::size_t>(n, packedSize - static_cast<std::size_t>(at));
    std::memcpy(dst, packed + at, n);
    return n;
  };
  base::MemoryReader again(packed, packedSize);
  std::uint16_t crcMany = 0;
  lzh::CodecStatus got = lzh::decodeParallel(method, read, again, packedSize, original, many, &crcMany, how, &manyState);
  check(got == want, "status differs");
  if (want == lzh::CodecStatus::ok) {
    check(many.bytes == one.bytes && crcMany == crcOne, "output differs");
  } else {
    const std::size_t n = std::min(many.bytes.size(), one.bytes.size());
    check(std::equal(many.bytes.begin(), many.bytes.begin() + static_cast<std::ptrdiff_t>(n), one.bytes.begin()),
          "output before the failure differs");
  }
  return 0;
}
