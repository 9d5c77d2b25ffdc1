#pragma once
// Long members in segments: the input is cut into pieces of a fixed size, each encoded on
// its own with the window before it as history (matches may reach back into it), so that
// pieces can go to worker threads and their bits be joined in order. The cuts depend only
// on the segment size, never on the thread count, so the stream is the same on any machine.
#include <cstdint>
#include <functional>
#include <vector>

#include "archivers/core/lzh/bit_output.h"
#include "archivers/core/lzh/codec.h"

namespace lzh::detail {

struct SegmentInput {
  std::vector<std::uint8_t> bytes;  // history, then the segment's own bytes
  std::size_t history = 0;
};

// Encodes one segment into `out` with the given state; false once `out` is over its limit
// or failed (the caller then stops).
using SegmentEncoder = std::function<bool(EncoderState& state, const SegmentInput& input, BitOutput& out)>;

struct SegmentPlan {
  std::size_t segment;  // new bytes per segment
  std::size_t window;   // history carried into the next segment
  unsigned threads;     // 0: the machine's
  archivers::WorkerPool* pool = nullptr;  // lent threads (null: started here when needed)
};

// Reads all of `in`, encodes it segment by segment and writes the joined stream to `out`
// (finished, padded to a byte). A member shorter than one segment is encoded on the calling
// thread with `state`.
EncodeResult encodeInSegments(base::ByteReader& in, base::ByteWriter& out, std::uint64_t limit, const SegmentPlan& plan,
                              EncoderState& state, const SegmentEncoder& encode);

}  // namespace lzh::detail
