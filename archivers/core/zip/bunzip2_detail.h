#pragma once
// What made the bzip2 decoder refuse a stream, for tests and the fuzzer that compare it with others.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "archivers/core/spare_pool.h"
#include "archivers/core/zip/decoders.h"

namespace zip {
namespace bzip2_detail {

enum class Failure {
  none,
  badHeader,       // magic, block header, selectors or code lengths out of range
  oversubscribed,  // a Huffman code with more codes than its lengths allow (never written by an encoder)
  randomised,      // the long-obsolete randomised block mode, not supported
  badCode,         // an unused code of an incomplete Huffman code
  badData,         // runs or symbols past the block size, selectors run out, a count missing
  badCrc,          // a block or stream CRC differs
  brokenLinks,     // the block's links are not the single cycle a real transform makes
};

DecodeResult bunzip2(base::ByteReader& in, std::uint64_t packedSize, base::ByteWriter& out, std::uint64_t limit,
                     Failure* why);

// A block decoded on its own (blocks depend on nothing before them).
struct BlockResult {
  std::uint64_t signatureBit = 0;  // where its 48-bit signature starts, from the stream's first bit
  std::uint64_t endBit = 0;        // the bit after its last
  std::uint32_t crc = 0;           // its CRC, already checked against its output
  std::uint32_t length = 0;        // symbols before the run-length stage (the level's limit applies)
  std::uint32_t origin = 0;        // the transform's origin pointer (likewise)
  std::vector<std::uint8_t> bytes;
};

// A block decoder's arrays, handed on to the next one: they grow to the largest block met, and
// fresh ones cost a page fault for every 4 KiB they touch.
struct BlockMemory {
  std::unique_ptr<std::uint32_t[]> links, backLinks;
  std::unique_ptr<std::uint8_t[]> bytes, out;
  std::uint32_t linksCap = 0, backLinksCap = 0;
  std::size_t outCap = 0;
};

// Block memories for the workers: each chunk takes one and gives it back when done.
using BlockMemories = archivers::SparePool<BlockMemory>;

// Every block whose signature starts in the first `chunkLength` bytes of data[0..size) and that
// decodes whole with a matching CRC, in order; `firstBit` is the chunk's first bit in the stream.
// At most about `outputCap` bytes of output are kept. With `memories`, the chunk's block memory
// comes from there and goes back; without, it lasts the chunk.
std::vector<BlockResult> decodeBlocks(const std::uint8_t* data, std::size_t size, std::size_t chunkLength,
                                      std::uint64_t firstBit, std::size_t outputCap, const std::atomic<bool>& abandon,
                                      BlockMemories* memories = nullptr);

// Blocks offered to the decoder that walks the stream in order, by the bit where their signature starts.
class BlockFeed {
 public:
  virtual ~BlockFeed() = default;
  virtual const BlockResult* at(std::uint64_t signatureBit) = 0;
};

DecodeResult bunzip2WithFeed(base::ByteReader& in, std::uint64_t packedSize, base::ByteWriter& out,
                             std::uint64_t limit, BlockFeed& feed);

}  // namespace bzip2_detail
}  // namespace zip
