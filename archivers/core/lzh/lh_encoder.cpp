// -lh5- to -lh7- encoding: lazy matching for the fast effort, cost-driven parsing for the
// maximum effort (optimal_parser.cpp).
#include <algorithm>
#include <memory>
#include <vector>

#include "archivers/core/lzh/block_writer.h"
#include "archivers/core/lzh/codec_internal.h"
#include "archivers/core/lzh/match_finder.h"
#include "archivers/core/lzh/optimal_parser.h"
#include "archivers/core/lzh/segments.h"

namespace lzh::detail {
namespace {

// Symbols per piece for the fast effort: pieces join into blocks while one table serves
// them better than two.
constexpr std::size_t kFastPiece = 4096;
constexpr int kFastHashBits = 15;
// Input per segment of the fast effort (segments.h).
constexpr std::size_t kSegment = 512 * 1024;

struct FastTuning {
  int depth;
  int lazyDepth;
  std::size_t nice;
  std::size_t lazyBelow;  // look one byte ahead only when the current match is shorter
  int lengthWeight;       // distance bits one more byte of match is worth
};
constexpr FastTuning kFast{64, 32, 64, 32, 3};

// The fast parse of one segment: from the window's cursor to the end of its data (`fresh`
// bytes), blocks closed at the end. Returns false once `out` is over its limit or failed.
bool parseFast(const LhParams& p, MatchWindow& w, BitOutput& out, std::size_t fresh) {
  std::vector<LzSymbol> block;
  // No more symbols than bytes: a small member costs no block-sized buffer.
  block.reserve(std::min<std::size_t>(kMaxBlockSymbols + 64, fresh + 1));
  // Symbols gather in pieces; a piece joins the open block unless its statistics differ
  // enough that a table of its own pays.
  BlockStats blockStats, pieceStats;
  std::uint64_t blockBitsSoFar = 0;
  std::size_t pieceStart = 0;
  auto writeFirst = [&](std::size_t n) {
    if (n) writeBlock(out, block.data(), n, p.positionCodes, p.positionBits);
    block.erase(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n));
  };
  auto closePiece = [&]() {
    pieceStats = BlockStats();
    for (std::size_t i = pieceStart; i < block.size(); ++i) pieceStats.add(block[i]);
    std::uint64_t pieceBits = blockBits(pieceStats, p.positionCodes, p.positionBits);
    if (pieceStart == 0) {
      blockStats = pieceStats;
      blockBitsSoFar = pieceBits;
    } else {
      BlockStats merged = blockStats;
      merged.add(pieceStats);
      std::uint64_t mergedBits = blockBits(merged, p.positionCodes, p.positionBits);
      if (mergedBits > blockBitsSoFar + pieceBits || block.size() > kMaxBlockSymbols) {
        writeFirst(pieceStart);
        blockStats = pieceStats;
        blockBitsSoFar = pieceBits;
      } else {
        blockStats = merged;
        blockBitsSoFar = mergedBits;
      }
    }
    pieceStart = block.size();
  };
  auto literal = [&](std::uint8_t c) { block.push_back({c, 0}); };
  auto match = [&](const Match& m) {
    block.push_back({static_cast<std::uint16_t>(256 + m.length - kMinMatch), static_cast<std::uint16_t>(m.distance - 1)});
  };
  // Is a longer match one byte later worth the literal it costs? Length against the extra
  // distance bits it needs.
  auto better = [](const Match& next, const Match& cur) {
    int bn = 32 - __builtin_clz(next.distance), bc = 32 - __builtin_clz(cur.distance);
    return int(next.length) * kFast.lengthWeight - bn > int(cur.length) * kFast.lengthWeight - bc;
  };

  for (;;) {
    w.fill();  // reads memory: cannot fail
    if (w.atEnd()) break;
    Match m = w.longest(kFast.depth, kFast.nice);
    if (m.length == 0) {
      literal(w.cursor()[0]);
      w.insertAndAdvance();
    } else {
      // Lazy evaluation: while a longer match starts at the next byte, the current byte
      // goes out as a literal instead.
      while (m.length < kFast.lazyBelow && w.lookahead() > m.length) {
        std::uint8_t c = w.cursor()[0];
        w.insertAndAdvance();
        Match next = w.longest(kFast.lazyDepth, kFast.nice);
        if (next.length > m.length && better(next, m)) {
          literal(c);
          m = next;
          continue;
        }
        // Keep the earlier match: the cursor has already passed its first byte.
        match(m);
        w.skip(m.length - 1);
        m.length = 0;
        break;
      }
      if (m.length) {
        match(m);
        w.skip(m.length);
      }
    }
    if (block.size() - pieceStart >= kFastPiece) {
      closePiece();
      if (out.overLimit() || out.failed()) return false;
    }
  }
  if (block.size() > pieceStart) closePiece();
  writeFirst(block.size());
  return !out.overLimit() && !out.failed();
}

// Starts `w` on the segment and passes over its history, which only feeds the chains.
void startSegment(MatchWindow& w, base::MemoryReader& reader, const SegmentInput& input) {
  std::size_t history = input.history;
  w.start(reader, input.bytes.size());
  while (history) {
    w.fill();
    std::size_t step = history < w.lookahead() ? history : w.lookahead();
    w.skip(step);
    history -= step;
  }
}

// The fast effort, segment by segment (segments.h).
EncodeResult encodeFast(const LhParams& p, base::ByteReader& in, base::ByteWriter& out, std::uint64_t limit,
                        unsigned threads, std::size_t segment, EncoderState& state, archivers::WorkerPool* pool) {
  SegmentPlan plan{segment && segment < kSegment ? segment : kSegment, std::size_t(1) << p.dictBits, threads, pool};
  return encodeInSegments(in, out, limit, plan, state, [&p](EncoderState& st, const SegmentInput& input, BitOutput& bits) {
    MatchWindow& w = st.window(p.dictBits, kFastHashBits);
    base::MemoryReader reader(input.bytes);
    startSegment(w, reader, input);
    return parseFast(p, w, bits, input.bytes.size() - input.history);
  });
}

}  // namespace

EncodeResult encodeLh(const LhParams& p, Effort effort, base::ByteReader& in, base::ByteWriter& out,
                      const EncodeOptions& options) {
  std::unique_ptr<EncoderState> temporary;
  EncoderState* state = options.state;
  if (!state) {
    temporary = std::make_unique<EncoderState>();
    state = temporary.get();
  }
  if (effort == Effort::maximum)
    return encodeOptimal(p, kMaximumParse, in, out, options.packedLimit, *state, options.threads, options.segment,
                         options.pool);
  if (options.sizeHint && options.sizeHint <= options.carefulBelow)
    return encodeOptimal(p, kSmallMemberParse, in, out, options.packedLimit, *state, 1, options.segment);
  return encodeFast(p, in, out, options.packedLimit, options.threads, options.segment, *state, options.pool);
}

}  // namespace lzh::detail
