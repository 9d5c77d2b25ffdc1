#pragma once
// The maximum effort: each stretch of input is parsed by the real Huffman costs of its
// blocks (iterated), and cut into blocks where separate tables pay for themselves.
#include "archivers/core/lzh/codec.h"
#include "archivers/core/lzh/lh_format.h"

namespace lzh::detail {

struct ParseTuning {
  int depth;          // tree nodes walked per position
  int segmentPasses;  // parses of each segment by its own costs
  int blockPasses;    // parses of each block by the block's costs
};
// Effort::maximum.
constexpr ParseTuning kMaximumParse{64, 2, 3};
// Small members at Effort::fast: most of the gain of the maximum at half its time.
constexpr ParseTuning kSmallMemberParse{16, 2, 0};

// Long members go in segments of 256 KiB (or `segment`, when smaller and not 0) to up to three
// threads (`threads` 0: the machine's).
EncodeResult encodeOptimal(const LhParams& p, const ParseTuning& tuning, base::ByteReader& in, base::ByteWriter& out,
                           std::uint64_t limit, EncoderState& state, unsigned threads, std::size_t segment = 0,
                           archivers::WorkerPool* pool = nullptr);

}  // namespace lzh::detail
