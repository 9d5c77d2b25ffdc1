#pragma once
// The LZH member codecs: one entry point to decode any method we read, one to encode the
// methods we write. Streams go through base::ByteReader/ByteWriter; memory stays bounded
// whatever the member size (sizes are 64-bit throughout).
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "archivers/core/chunk_queue.h"
#include "base/byte_stream.h"

namespace archivers {
class WorkerPool;
}

namespace lzh {

enum class Method { lh0, lh1, lh4, lh5, lh6, lh7, lhd, lzs, lz5, unknown };

// "-lh5-" -> Method::lh5; anything not in the table -> Method::unknown.
Method methodFromId(std::string_view id);
// Method::lh5 -> "-lh5-"; Method::unknown -> "" (never null).
const char* methodId(Method method);
// True for the methods encode() can write (lh0, lh5, lh6, lh7).
bool canEncode(Method method);

enum class Effort { fast, maximum };

enum class CodecStatus {
  ok,
  corrupt,      // the stream breaks the format (bad table, impossible length, ...)
  truncated,    // packedSize (or the reader) ran out before originalSize bytes came out
  readFailed,   // the reader reported an I/O error
  writeFailed,  // the writer returned false (disk full, cancelled)
  unsupported,  // a method this codec cannot do in this direction
  notShrinking  // encode(): output passed packedLimit; see EncodeOptions
};
const char* statusText(CodecStatus status);

namespace detail {
struct DecoderMemory;
}

// Working memory that decode() keeps between calls. A caller that decodes many members (an
// archive test or extraction) passes the same state to each, so that a small member costs
// no allocation and no clearing. The caller owns it; one thread uses it at a time.
class DecoderState {
 public:
  DecoderState();
  ~DecoderState();
  DecoderState(const DecoderState&) = delete;
  DecoderState& operator=(const DecoderState&) = delete;
  detail::DecoderMemory& memory() { return *memory_; }
  // decodeParallel() keeps its workers' buffers here from one member to the next (a few MiB a
  // worker); off, a member's are freed with it. For callers that decode many members in chunks.
  bool keepChunkBuffers = false;

 private:
  std::unique_ptr<detail::DecoderMemory> memory_;
};

// Decodes exactly originalSize bytes from at most packedSize bytes of `in` and writes them to
// `out`. *crc16 is updated with the bytes written (start it at 0 for a member); the caller
// compares it with the header. -lhd- (a folder) expects both sizes to be 0.
// Never reads more than packedSize bytes from `in`. `state` (optional) lends its memory;
// the result does not depend on what it decoded before.
CodecStatus decode(Method method, base::ByteReader& in, std::uint64_t packedSize,
                   std::uint64_t originalSize, base::ByteWriter& out, std::uint16_t* crc16,
                   DecoderState* state = nullptr);

// Below this packed size one thread decodes about as fast.
constexpr std::uint64_t kParallelDecodeSize = 8u << 20;

// As decode(), for one long member: an -lh4- to -lh7- member is cut into chunks that `read`
// (the member's data at an offset, on the calling thread) fetches for the pool's workers;
// the result, the CRC and every status are decode()'s. Other methods go to decode().
CodecStatus decodeParallel(Method method, const archivers::ChunkQueue<int>::Read& read, base::ByteReader& in,
                           std::uint64_t packedSize, std::uint64_t originalSize, base::ByteWriter& out,
                           std::uint16_t* crc16, const archivers::ChunkedDecode& how, DecoderState* state = nullptr);

namespace detail {
class MatchWindow;
}

// The encoders' working memory (input window, hash chains, match trees), kept from one
// member to the next: packing thousands of small files then costs no set-up per file. Use
// one per thread; encode() without one makes a temporary.
class EncoderState {
 public:
  EncoderState();
  ~EncoderState();
  EncoderState(const EncoderState&) = delete;
  EncoderState& operator=(const EncoderState&) = delete;
  detail::MatchWindow& window(int dictBits, int hashBits);
  // Tables are sized by each stream, never above the method's window; false keeps them at
  // full size, for tests that show the output is the same either way.
  bool sizedTables = true;
  // Bytes of working memory the state holds.
  std::size_t bytesHeld() const;

 private:
  std::vector<std::unique_ptr<detail::MatchWindow>> windows_;
};

// A few idle states are kept between calls (none that grew to a long member's tables), so
// that an add of a few small files costs no set-up of tables either. take...() hands out a
// kept one or a new one; keep...() gives one back, from any thread.
std::unique_ptr<EncoderState> takeEncoderState();
void keepEncoderState(std::unique_ptr<EncoderState> state);

// Members up to this size are parsed by their costs even at Effort::fast: per file, the tables
// and the header weigh the most, and the parse costs little next to opening the file.
constexpr std::uint64_t kCarefulBelow = 64 * 1024;

struct EncodeOptions {
  // When the packed stream grows past this many bytes, encode() stops at once with
  // CodecStatus::notShrinking and writes nothing more. Pass the member's size when it is
  // known (e.g. from the file system) so that an incompressible member costs little before
  // the caller rewinds its source and stores it as -lh0-. The bytes already written to `out`
  // are then garbage for the caller to discard (truncate the archive back).
  std::uint64_t packedLimit = std::numeric_limits<std::uint64_t>::max();
  // The input's size when known (0: unknown). Effort::fast parses a small member by its
  // Huffman costs, as the maximum effort does: its tables and header weigh more there.
  std::uint64_t sizeHint = 0;
  // Members whose sizeHint is at most this take that parse. Only fuzzing sets it, with its
  // other sizes cut down, so that a small member still reaches the greedy parse.
  std::uint64_t carefulBelow = kCarefulBelow;
  // Threads for a long member (0: as many as the machine has, up to 8; at most 3 at the
  // maximum effort). The stream is cut into the same pieces whatever the count, so the
  // output does not depend on it.
  unsigned threads = 1;
  EncoderState* state = nullptr;  // reused working memory; null: a temporary one
  // New bytes per piece (0: the effort's own, 512 KiB fast and 256 KiB at the maximum effort;
  // never more). Only tests and fuzzing set it, to cut small members into pieces.
  std::size_t segment = 0;
  // Threads lent by a caller that packs many members, for the pieces when `threads` is not 1
  // (null: started per member). The output does not depend on it.
  archivers::WorkerPool* pool = nullptr;
};

struct EncodeResult {
  CodecStatus status = CodecStatus::ok;
  std::uint64_t originalSize = 0;  // bytes read from `in`
  std::uint64_t packedSize = 0;    // bytes written to `out`
  std::uint16_t crc16 = 0;         // CRC-16 of the bytes read
};

// Encodes all of `in` (any size, streamed) as lh5, lh6 or lh7; lh0 copies. Effort::fast is
// greedy/lazy matching; Effort::maximum parses each block by its own Huffman costs (iterated)
// and splits blocks where that pays. The usual pairs are (lh5, fast) and (lh7, maximum), but
// every combination works.
EncodeResult encode(Method method, Effort effort, base::ByteReader& in, base::ByteWriter& out,
                    const EncodeOptions& options = {});

// The LZH CRC-16 (reflected polynomial 0xA001, initial value 0 for a member).
std::uint16_t crc16(std::uint16_t crc, const std::uint8_t* data, std::size_t n);

}  // namespace lzh
