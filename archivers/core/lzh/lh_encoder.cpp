// -lh5- to -lh7- encoding: lazy matching for the fast effort, cost-driven parsing for the
// maximum effort (optimal_parser.cpp).
#include <vector>

#include "archivers/core/lzh/block_writer.h"
#include "archivers/core/lzh/codec_internal.h"
#include "archivers/core/lzh/match_finder.h"
#include "archivers/core/lzh/optimal_parser.h"

namespace lzh::detail {
namespace {

// Symbols per block for the fast effort: big enough that the tables cost little, small
// enough to follow changes in the data.
constexpr std::size_t kFastBlock = 16 * 1024;

struct FastTuning {
  int depth;
  std::size_t nice;
  std::size_t lazyBelow;  // look one byte ahead only when the current match is shorter
};
constexpr FastTuning kFast{24, 64, 32};

// A three-byte match this far back costs more than the three literals.
constexpr std::uint32_t kFarForThree = 4096;

EncodeResult finish(EncodeResult r, const MatchWindow& w, BitOutput& out) {
  if (r.status == CodecStatus::ok) out.finish();
  r.originalSize = w.bytesRead();
  r.crc16 = w.crc();
  r.packedSize = out.size();
  if (r.status == CodecStatus::ok) {
    if (out.overLimit()) r.status = CodecStatus::notShrinking;
    else if (out.failed()) r.status = CodecStatus::writeFailed;
  }
  return r;
}

EncodeResult encodeFast(const LhParams& p, base::ByteReader& in, base::ByteWriter& outWriter, std::uint64_t limit) {
  MatchWindow w(in, p.dictBits, 15);
  BitOutput out(outWriter, limit);
  std::vector<LzSymbol> block;
  block.reserve(kFastBlock + 2);
  EncodeResult r;
  auto flushBlock = [&]() {
    if (!block.empty()) writeBlock(out, block.data(), block.size(), p.positionCodes, p.positionBits);
    block.clear();
  };
  auto literal = [&](std::uint8_t c) { block.push_back({c, 0}); };
  auto match = [&](const Match& m) {
    block.push_back({static_cast<std::uint16_t>(256 + m.length - kMinMatch), static_cast<std::uint16_t>(m.distance - 1)});
  };
  auto usable = [](const Match& m) { return m.length > kMinMatch || (m.length == kMinMatch && m.distance <= kFarForThree); };

  for (;;) {
    if (!w.fill()) {
      r.status = CodecStatus::readFailed;
      return finish(r, w, out);
    }
    if (w.atEnd()) break;
    Match m = w.longest(kFast.depth, kFast.nice);
    if (!usable(m)) {
      literal(w.cursor()[0]);
      w.insertAndAdvance();
    } else {
      // Lazy evaluation: while a longer match starts at the next byte, the current byte
      // goes out as a literal instead.
      while (m.length < kFast.lazyBelow && w.lookahead() > m.length) {
        std::uint8_t c = w.cursor()[0];
        w.insertAndAdvance();
        Match next = w.longest(kFast.depth / 2, kFast.nice);
        if (next.length > m.length && usable(next)) {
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
    if (block.size() >= kFastBlock) {
      flushBlock();
      if (out.overLimit() || out.failed()) break;
    }
  }
  flushBlock();
  return finish(r, w, out);
}

}  // namespace

EncodeResult encodeLh(const LhParams& p, Effort effort, base::ByteReader& in, base::ByteWriter& out,
                      std::uint64_t limit) {
  if (effort == Effort::maximum) return encodeOptimal(p, in, out, limit);
  return encodeFast(p, in, out, limit);
}

}  // namespace lzh::detail
