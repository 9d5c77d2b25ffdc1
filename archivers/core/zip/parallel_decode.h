#pragma once
// One long member decoded on several threads: the compressed data is cut into chunks of a few
// MiB, workers decode what they can of each chunk on its own, and the one-thread decoder walks
// the stream in order, taking each worker's output where it fits and decoding the rest itself.
// The output, its CRC and every error are the one-thread decoder's, byte for byte.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "archivers/core/chunk_queue.h"
#include "archivers/core/spare_pool.h"
#include "archivers/core/zip/decoders.h"
#include "archivers/core/zip/source.h"

namespace zip {

// Below this packed size one thread is about as fast.
constexpr std::uint64_t kParallelDecodeSize = 8u << 20;

namespace inflate_detail {
class ChunkArenas;
}
namespace bzip2_detail {
struct BlockMemory;
using BlockMemories = archivers::SparePool<BlockMemory>;
}

// Memory kept from one decode to the next by a caller that decodes many members one after
// another (one at a time): the deflate chunks' output arenas and the bzip2 workers' block arrays,
// which otherwise are mapped and faulted in afresh for every member.
class DecodeMemory {
 public:
  DecodeMemory();
  ~DecodeMemory();
  DecodeMemory(const DecodeMemory&) = delete;
  DecodeMemory& operator=(const DecodeMemory&) = delete;
  // Arenas of the size these chunks need, keeping at least `keep` spare.
  inflate_detail::ChunkArenas& arenas(bool deflate64, std::size_t outputCap, std::size_t keep);
  bzip2_detail::BlockMemories& blocks() { return *blocks_; }

 private:
  std::vector<std::unique_ptr<inflate_detail::ChunkArenas>> arenas_;  // the last sizes used, newest last
  std::unique_ptr<bzip2_detail::BlockMemories> blocks_;
};

struct ParallelDecode : archivers::ChunkedDecode {
  // Symbols a deflate chunk's trial decode of a coded (not stored) block may write past the window
  // before its candidate start counts as found; 0 keeps the room of a whole stored block and more.
  std::size_t trialSymbols = 0;
  // The walking inflater's input buffer in bytes; 0 keeps its own (see inflateWithFeed).
  std::size_t inBuffer = 0;
  // Bytes of output a chunk may hold (a deflate chunk's symbols count two bytes each, deflate64's
  // four); 0 chooses from the chunk size. A caller whose limit is far below it saves the
  // workers' decoding past what the walk can take.
  std::size_t outputCap = 0;
  // Null: the decode's memory is its own.
  DecodeMemory* memory = nullptr;
};

// As inflate() and bunzip2() over `packedSize` bytes of `source` from `offset`. The source is
// read on the calling thread only.
DecodeResult inflateParallel(RandomSource& source, std::uint64_t offset, std::uint64_t packedSize,
                             base::ByteWriter& out, std::uint64_t limit, bool deflate64, const ParallelDecode& how);
DecodeResult bunzip2Parallel(RandomSource& source, std::uint64_t offset, std::uint64_t packedSize,
                             base::ByteWriter& out, std::uint64_t limit, const ParallelDecode& how);

}  // namespace zip
