#pragma once
// Writes one -lh5-/-lh6-/-lh7- block from its symbols: the three tables, then the codes.
#include <cstdint>
#include <vector>

#include "archivers/core/lzh/bit_output.h"
#include "archivers/core/lzh/lh_format.h"

namespace lzh::detail {

// One parsed symbol: a literal (code < 256) or a match (code 256 + length - 3, with the
// distance minus one in `distance`).
struct LzSymbol {
  std::uint16_t code;
  std::uint16_t distance;
};

// The position code of a distance: its bit length.
inline int positionCode(unsigned distanceMinusOne) {
  return distanceMinusOne ? 32 - __builtin_clz(distanceMinusOne) : 0;
}

struct BlockStats {
  std::uint32_t chars[kCharCodes] = {};
  std::uint32_t positions[kMaxPositionCodes] = {};
  void add(const LzSymbol& s) {
    ++chars[s.code];
    if (s.code >= 256) ++positions[positionCode(s.distance)];
  }
  void add(const BlockStats& o) {
    for (int i = 0; i < kCharCodes; ++i) chars[i] += o.chars[i];
    for (int i = 0; i < kMaxPositionCodes; ++i) positions[i] += o.positions[i];
  }
};

// Exact size in bits of the block these statistics describe, tables included.
std::uint64_t blockBits(const BlockStats& stats, int positionCodes, int positionBits);

// The code lengths a block with these statistics is written with (0 for unused symbols; a
// table with one used symbol gets length 0 for it too).
void blockLengths(const BlockStats& stats, int positionCodes, std::uint8_t* charLen, std::uint8_t* posLen);

void writeBlock(BitOutput& out, const LzSymbol* symbols, std::size_t count, int positionCodes, int positionBits);

}  // namespace lzh::detail
