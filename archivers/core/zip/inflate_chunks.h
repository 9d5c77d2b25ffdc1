#pragma once
// Deflate cut into chunks: a worker finds the first block that starts in its chunk and decodes
// from there without the history before it, writing a marker for every byte of that unknown
// window; the inflater that walks the stream in order takes such a chunk over where it reaches
// the chunk's first block, replacing the markers from its own window.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "archivers/core/spare_pool.h"
#include "archivers/core/zip/decoders.h"

namespace zip {
namespace inflate_detail {

struct HuffmanTables;
struct ArenaStore;
// An arena goes back to the store it came from once its chunk is done with it, wherever that
// happens: a result the walk never took may be destroyed on a worker after the decode returned,
// so the store lives as long as an arena of it does.
struct ArenaReturn {
  std::shared_ptr<ArenaStore> to;
  void operator()(std::uint8_t* arena) const;
};
using Arena = std::unique_ptr<std::uint8_t[], ArenaReturn>;

// A symbol of the chunk's output: a byte (below 256), or 256 + k for byte k of the window of
// 32 KiB (deflate) or 64 KiB (deflate64) that precedes the chunk's first block.
struct ChunkResult {
  bool found = false;          // a block start was found in the chunk
  std::uint64_t startBit = 0;  // the first block's header, counted from the stream's first bit
  // The first block is stored: every header of three zero bits that aligns to the same byte
  // reads the same block, whatever the padding bits before it.
  bool storedStart = false;
  std::uint64_t stopBit = 0;  // the next block's header, or the end of the last block
  bool final = false;         // the stream's last block ends at stopBit
  // All of the output lives in `arena` (see ChunkArenas): symbols [markedBegin, markedEnd) of
  // one of the two arrays (16 bits for deflate, 32 for deflate64) at its start, then plain bytes
  // once the window was known to be free of markers.
  Arena arena;
  std::uint16_t* marked16 = nullptr;
  std::uint32_t* marked32 = nullptr;
  std::size_t markedBegin = 0, markedEnd = 0;
  const std::uint8_t* plain = nullptr;
  std::size_t plainSize = 0;
  std::uint32_t plainCrc = 0;  // CRC-32 of the plain bytes, worked out on the worker
};

// One block of memory for each chunk's output, of a fixed size, used again by the chunks after
// it: fresh pages cost a fault and a clearing each, and a chunk's output is tens of megabytes of
// them. Resident memory stays at one arena for every chunk in flight, plus `keep` spare.
class ChunkArenas {
 public:
  ChunkArenas(bool deflate64, std::size_t outputCap, std::size_t keep);
  static std::size_t bytesFor(bool deflate64, std::size_t outputCap);
  std::size_t bytes() const { return bytes_; }
  void keepAtLeast(std::size_t keep);
  // An arena goes back when it is reset or destroyed (see ArenaReturn).
  Arena take();
  // A chunk's code tables (its trials and its decode read one block header at a time), kept for
  // the next chunk as the arenas are.
  archivers::SparePool<HuffmanTables>& tables() { return tables_; }
  ~ChunkArenas();

 private:
  std::size_t bytes_;
  std::shared_ptr<ArenaStore> store_;
  archivers::SparePool<HuffmanTables> tables_;
};

// Decodes the chunk that is the first `chunkLength` bytes of data[0..size): from the first block
// that starts in it up to the first block that starts at or after its end (the bytes after the
// chunk are there for that last block). `firstBit` is the chunk's first bit in the stream. At
// most about `outputCap` bytes of output are kept; past that the chunk stops at a block start.
// `trialSymbols` as in ParallelDecode.
ChunkResult decodeChunk(const std::uint8_t* data, std::size_t size, std::size_t chunkLength, std::uint64_t firstBit,
                        bool deflate64, std::size_t outputCap, ChunkArenas& arenas, const std::atomic<bool>& abandon,
                        std::size_t trialSymbols = 0);

// Marker replacement away from the walk. `byteOf` is 256 + window bytes: each byte value, then
// the window before the chunk. windowAfter writes the window after the chunk to `next`, reading
// only the chunk's last symbols; replaceMarkers turns the chunk's marked symbols into their bytes
// in place (from then on at markedBytes(c), the symbols are gone) and returns their CRC-32.
void windowAfter(const ChunkResult& c, const std::uint8_t* byteOf, std::size_t window, std::uint8_t* next);
std::uint32_t replaceMarkers(ChunkResult& c, const std::uint8_t* byteOf);
const std::uint8_t* markedBytes(const ChunkResult& c);

// What became of a chunk's markers before the walk reached it: `none`, the walk replaces them;
// `bytes`, replaced for exactly the walk's window; `spoiled`, replaced for another window, so
// the walk decodes the block itself.
struct ResolvedMarks {
  enum State { none, bytes, spoiled } state = none;
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::uint32_t crc = 0;
};

// Chunks offered to the inflater: `at` returns the chunk whose first block starts at the given
// bit (or, for a stored block, reads the same block), or null; a chunk is offered once. Then
// `resolved` tells what became of that chunk's markers; `window` is the walk's last window bytes,
// or null while it has written fewer.
class ChunkFeed {
 public:
  virtual ~ChunkFeed() = default;
  virtual ChunkResult* at(std::uint64_t bit, bool storedHeader) = 0;
  virtual ResolvedMarks resolved(ChunkResult&, const std::uint8_t* /*window*/) { return {}; }
};

// The one-thread inflater, taking chunks from `feed` where they fit; it reads `inBuffer` bytes
// of input at a time (0: its own 128 KiB).
DecodeResult inflateWithFeed(base::ByteReader& in, std::uint64_t packedSize, base::ByteWriter& out,
                             std::uint64_t limit, bool deflate64, ChunkFeed& feed, std::size_t inBuffer = 0);

// Where a run that started at a block boundary stopped.
struct PlainRun {
  std::uint64_t boundaryBit = 0;  // the last block start reached (or the end of the last block)
  std::uint64_t boundaryOut = 0;  // bytes written up to it
  bool final = false;             // the last block ended there
  DecodeStatus status = DecodeStatus::ok;
};

// Inflates from `startBit` of `in` with a known window, stopping at the first block start at or
// after `stopBit`, or at the first one after `softStop` bytes of output.
PlainRun inflateRange(base::ByteReader& in, std::uint64_t packedSize, base::ByteWriter& out, bool deflate64,
                      const std::uint8_t* window, std::size_t windowSize, std::uint64_t startBit,
                      std::uint64_t stopBit, std::uint64_t softStop);

}  // namespace inflate_detail
}  // namespace zip
