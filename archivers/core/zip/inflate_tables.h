#pragma once
// The inflater's Huffman decoding tables.
//
// One 32-bit entry per table slot:
//   bits 0-7    code length to drop from the bit buffer (a subtable link: unused)
//   bits 8-12   extra bits that follow (a subtable link: the subtable's index bits)
//   bit 13      end of block (value 0) or an invalid code (value 1)
//   bit 14      subtable link (value = where the subtable starts)
//   bit 15      literal byte (value = the byte)
//   bits 16-31  value: literal, length or distance base, code-length symbol, subtable start
// Codes up to the root bits resolve in one look-up; longer ones go through one subtable whose
// entries hold the full code length.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "archivers/core/zip/decoders.h"

namespace zip {
namespace inflate_detail {

constexpr unsigned kLitBits = 10;  // more would cost small entries more in table building than it saves
constexpr unsigned kDistBits = 8;
constexpr unsigned kCodeLenBits = 7;
// Root table plus, at worst, one full subtable per long code.
constexpr std::size_t kLitTableSize = (std::size_t{1} << kLitBits) + 288 * (std::size_t{1} << (15 - kLitBits));
constexpr std::size_t kDistTableSize = (std::size_t{1} << kDistBits) + 32 * (std::size_t{1} << (15 - kDistBits));
constexpr std::size_t kMaxLength = 258;
constexpr std::size_t kMaxLength64 = 65538;

constexpr std::uint32_t kEndOrInvalidFlag = 1u << 13;
constexpr std::uint32_t kSubFlag = 1u << 14;
constexpr std::uint32_t kLiteralFlag = 1u << 15;
constexpr unsigned kEndOfBlock = 0;
constexpr unsigned kInvalidCode = 1;

inline unsigned entryLength(std::uint32_t e) { return e & 0xFF; }
inline unsigned entryExtra(std::uint32_t e) { return (e >> 8) & 0x1F; }
inline unsigned entryValue(std::uint32_t e) { return e >> 16; }

inline std::uint32_t lookup(const std::uint32_t* table, unsigned rootBits, std::uint64_t bits) {
  std::uint32_t e = table[bits & ((std::uint64_t{1} << rootBits) - 1)];
  if (e & kSubFlag)
    e = table[entryValue(e) + ((bits >> rootBits) & ((std::uint64_t{1} << entryExtra(e)) - 1))];
  return e;
}

inline std::uint64_t load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;  // little-endian hosts only
}

enum class TableKind { codeLengths, literals, distances };

// Builds the table for code lengths lens[0..n). Refuses over-subscribed codes, and incomplete ones
// except a lone one-bit code of literals or distances (and all-zero distances), as deflate allows.
bool buildTable(const std::uint8_t* lens, unsigned n, TableKind kind, bool deflate64, std::uint32_t* table,
                std::size_t capacity, unsigned rootBits);

struct HuffmanTables {
  std::uint32_t lit[kLitTableSize];
  std::uint32_t dist[kDistTableSize];
};

// The fixed codes, built once per process (and per variant) on first use.
const HuffmanTables& fixedTables(bool deflate64);

// Whether buildTable() takes lens[0..n) as a code of `kind`: a complete code, the lone one-bit
// code (not for code lengths) or no code at all (distances only). `count` gets the codes of each
// length, `maxLen` the longest.
bool codeFits(const std::uint8_t* lens, unsigned n, TableKind kind, unsigned count[16], unsigned& maxLen);

// Reads a dynamic block's header after its three type bits and builds its tables. `Bits` is the
// caller's bit reader: needBits(n) (false when the input ended), takeBits(n), dropBits(n),
// decodeSlow(table, rootBits, entry, why) (looks one code up without taking it) and inputEnded().
// With `kScreen` the lengths are checked before any table is built: the chunk decoders try a
// header at every bit, and most of the candidates' codes are not whole.
template <bool kScreen = false, typename Bits>
DecodeStatus readDynamicTables(Bits& b, bool deflate64, HuffmanTables& out) {
  if (!b.needBits(14)) return b.inputEnded();
  unsigned nlit = b.takeBits(5) + 257;
  unsigned ndist = b.takeBits(5) + 1;
  unsigned ncode = b.takeBits(4) + 4;
  if (nlit > 286 || ndist > (deflate64 ? 32u : 30u)) return DecodeStatus::corrupt;

  static const std::uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  std::uint8_t codeLens[19] = {};
  for (unsigned i = 0; i < ncode; ++i) {
    if (!b.needBits(3)) return b.inputEnded();
    codeLens[kOrder[i]] = static_cast<std::uint8_t>(b.takeBits(3));
  }
  std::uint32_t codeTable[1u << kCodeLenBits];
  if (!buildTable(codeLens, 19, TableKind::codeLengths, deflate64, codeTable, 1u << kCodeLenBits, kCodeLenBits))
    return DecodeStatus::corrupt;

  std::uint8_t lens[286 + 32] = {};
  unsigned total = nlit + ndist;
  for (unsigned i = 0; i < total;) {
    std::uint32_t e;
    DecodeStatus why;
    if (!b.decodeSlow(codeTable, kCodeLenBits, e, why)) return why;
    unsigned sym = entryValue(e);
    b.dropBits(entryLength(e));
    if (sym < 16) {
      lens[i++] = static_cast<std::uint8_t>(sym);
      continue;
    }
    unsigned repeat;
    std::uint8_t value = 0;
    if (sym == 16) {
      if (i == 0) return DecodeStatus::corrupt;
      if (!b.needBits(2)) return b.inputEnded();
      repeat = 3 + b.takeBits(2);
      value = lens[i - 1];
    } else if (sym == 17) {
      if (!b.needBits(3)) return b.inputEnded();
      repeat = 3 + b.takeBits(3);
    } else {
      if (!b.needBits(7)) return b.inputEnded();
      repeat = 11 + b.takeBits(7);
    }
    if (repeat > total - i) return DecodeStatus::corrupt;
    while (repeat--) lens[i++] = value;
  }
  if (lens[256] == 0) return DecodeStatus::corrupt;  // a block that could never end
  if constexpr (kScreen) {
    unsigned count[16], maxLen;
    if (!codeFits(lens, nlit, TableKind::literals, count, maxLen) ||
        !codeFits(lens + nlit, ndist, TableKind::distances, count, maxLen))
      return DecodeStatus::corrupt;
  }
  if (!buildTable(lens, nlit, TableKind::literals, deflate64, out.lit, kLitTableSize, kLitBits) ||
      !buildTable(lens + nlit, ndist, TableKind::distances, deflate64, out.dist, kDistTableSize, kDistBits))
    return DecodeStatus::corrupt;
  return DecodeStatus::ok;
}

}  // namespace inflate_detail
}  // namespace zip
