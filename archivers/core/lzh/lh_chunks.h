#pragma once
// -lh4- to -lh7- cut into chunks: a worker finds the first block that starts in its chunk and
// decodes from there without the history before it, writing a marker for every byte of that
// unknown 64 KiB window; the decoder that walks the member in order takes such a chunk over
// where it reaches the chunk's first block, replacing the markers from its own window.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "archivers/core/lzh/codec.h"
#include "archivers/core/lzh/decoder_memory.h"
#include "archivers/core/lzh/lh_block.h"
#include "archivers/core/lzh/lh_format.h"

namespace lzh::detail {

// Buffers a worker keeps from chunk to chunk of one member: most chunks then allocate only
// what they hand over. Between chunks it keeps at most kKeptSymbols symbols.
constexpr std::size_t kKeptSymbols = std::size_t(1) << 20;

struct LhChunkScratch {
  std::unique_ptr<std::uint32_t[]> symbols;  // the window, then the chunk's output
  std::size_t size = 0;
  LhTables tables, trialTables;
  DecoderMemory range;  // the one-thread decoder's, once the window is known
  std::unique_ptr<std::uint8_t[]> window;  // its 64 KiB of history
};

constexpr std::size_t kLhWindow = std::size_t(1) << 16;

class LhChunkShare;

// A symbol of the chunk's output: a byte (below 256), or 256 + k for byte k of the window.
struct LhChunk {
  bool found = false;
  std::uint64_t startBit = 0;  // the first block's header, counted from the member's first bit
  std::uint64_t stopBit = 0;   // the next block's header after the last block decoded
  std::unique_ptr<std::uint32_t[]> marked;  // symbols [markedBegin, markedEnd) up to the last marker
  std::size_t markedBegin = 0, markedEnd = 0;
  std::vector<std::uint8_t> plain;  // follows the marked symbols
  std::uint16_t plainCrc = 0;       // CRC-16 of `plain`, worked out on the worker
  // Takes the buffers back. Shared: the last of a chunk may go on a worker after the decode.
  std::shared_ptr<LhChunkShare> share;

  LhChunk() = default;
  LhChunk(LhChunk&&) = default;
  LhChunk& operator=(LhChunk&&) = default;
  ~LhChunk();
};

// What the chunks of one member share: where the chunks before saw a chunk's first block start
// (a chunk still searching may go there; a wrong note would cost only speed, since the walk
// takes a chunk only at the bit where it is), and the buffers of the chunks the walk is done
// with (fresh memory costs a page fault every 4 KiB).
class LhChunkShare : public std::enable_shared_from_this<LhChunkShare> {
 public:
  static constexpr std::uint64_t kNone = ~std::uint64_t(0);
  // Bits counted from the member's first, like the chunks'.
  void note(std::uint64_t chunkBit, std::uint64_t startBit);
  std::uint64_t find(std::uint64_t chunkBit) const;

  void take(LhChunk& c);  // empty buffers, with room from earlier chunks
  void give(LhChunk& c);

 private:
  mutable std::mutex mutex_;
  std::map<std::uint64_t, std::uint64_t> starts_;
  std::vector<std::vector<std::uint8_t>> bytes_;
};

// Decodes the chunk that is the first `chunkLength` bytes of data[0..size): from the first block
// that starts in it up to the first block that starts at or after its end. `firstBit` is the
// chunk's first bit in the member. At most about `outputCap` bytes of output are kept.
// `scratch` holds the buffers a worker reuses from chunk to chunk; `share` (may be null) is
// read while searching and gets the next chunk's first block start.
LhChunk decodeLhChunk(const LhParams& params, const std::uint8_t* data, std::size_t size, std::size_t chunkLength,
                      std::uint64_t firstBit, std::size_t outputCap, const std::atomic<bool>& abandon,
                      LhChunkScratch& scratch, LhChunkShare* share);

// Where a run that started at a block boundary stopped: the last block start reached.
struct LhRun {
  std::uint64_t boundaryBit = 0;
  std::uint64_t boundaryOut = 0;  // bytes written up to it
  CodecStatus status = CodecStatus::ok;
};

// Decodes data[0..size) from the block at `startBit` with the known 64 KiB `window` before it,
// until a block starts at or after `stopBit` (or the writer refuses). `memory` (may be null)
// is the decoder's buffers, kept by the caller.
LhRun decodeLhRange(const LhParams& params, const std::uint8_t* data, std::size_t size, const std::uint8_t* window,
                    std::uint64_t startBit, std::uint64_t stopBit, base::ByteWriter& out, DecoderMemory* memory);

class LhChunkFeed {
 public:
  virtual ~LhChunkFeed() = default;
  // The chunk whose first block starts at `bit`, or null; a chunk is offered once.
  virtual LhChunk* at(std::uint64_t bit) = 0;
};

CodecStatus decodeLhWithFeed(const LhParams& params, base::ByteReader& in, std::uint64_t packedSize,
                             std::uint64_t originalSize, base::ByteWriter& out, std::uint16_t* crc,
                             DecoderMemory* memory, LhChunkFeed& feed);

}  // namespace lzh::detail
