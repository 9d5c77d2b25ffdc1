/*
 * Turns a list of Huffman code lengths into a flat table that resolves a code by indexing with the
 * next bits of the stream. codeFits first decides whether the lengths form a usable code, and the
 * rest of buildTable relies on that answer. buildTable then sorts the symbols by length, numbers
 * their codes canonically, reverses each code's bits and copies its entry into every slot that
 * begins with them, adding subtables for codes longer than the root index. The fixed codes go
 * through the same path once and are then shared.
 */
#include "archivers/core/zip/inflate_tables.h"

#include <algorithm>

#include "archivers/core/plain_loop.h"

namespace zip {
namespace inflate_detail {
namespace {

// Indexed by symbol - 257: symbol 265 takes slot 8, base 11 with one extra bit, so it covers
// lengths 11 and 12.
const std::uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                       31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// The last two entries are reached only for deflate64: 49153 plus 14 extra bits ends at 65536.
const std::uint16_t kDistBase[32] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
                                     49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
                                     2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
const std::uint8_t kDistExtra[32] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6,
                                     7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};

std::uint32_t makeEntry(unsigned value, unsigned extra, std::uint32_t flags, unsigned length) {
  return (static_cast<std::uint32_t>(value) << 16) | (extra << 8) | flags | length;
}

const std::uint32_t kInvalidEntry = makeEntry(kInvalidCode, 0, kEndOrInvalidFlag, 1);

std::uint32_t symbolEntry(unsigned sym, TableKind kind, bool deflate64, unsigned length) {
  switch (kind) {
    case TableKind::codeLengths:
      return makeEntry(sym, 0, 0, length);
    case TableKind::literals:
      if (sym < 256) return makeEntry(sym, 0, kLiteralFlag, length);
      if (sym == 256) return makeEntry(kEndOfBlock, 0, kEndOrInvalidFlag, length);
      // Deflate64 gives 285 sixteen extra bits on base 3, so lengths run from 3 to 65538 instead
      // of the fixed 258.
      if (sym == 285 && deflate64) return makeEntry(3, 16, 0, length);
      if (sym < 286) return makeEntry(kLengthBase[sym - 257], kLengthExtra[sym - 257], 0, length);
      // 286 and 287 have codes in the fixed table but no meaning, so they decode as invalid.
      return makeEntry(kInvalidCode, 0, kEndOrInvalidFlag, length);
    case TableKind::distances:
      if (sym < 30 || (deflate64 && sym < 32)) return makeEntry(kDistBase[sym], kDistExtra[sym], 0, length);
      return makeEntry(kInvalidCode, 0, kEndOrInvalidFlag, length);
  }
  return kInvalidEntry;
}

struct ByteReversal {
  std::uint8_t t[256];
  ByteReversal() {
    for (unsigned i = 0; i < 256; ++i) {
      unsigned r = 0;
      for (unsigned b = 0; b < 8; ++b) r |= ((i >> b) & 1u) << (7 - b);
      t[i] = static_cast<std::uint8_t>(r);
    }
  }
};

// Deflate sends Huffman codes most significant bit first into a stream read from the low end.
unsigned reverseBits(unsigned code, unsigned length) {
  static const ByteReversal rev;
  // Reverses all 16 bits, then shifts out the padding: code 110 of length 3 gives 0x6000, and
  // shifting by 13 leaves 011.
  unsigned r16 = (static_cast<unsigned>(rev.t[code & 0xFF]) << 8) | rev.t[(code >> 8) & 0xFF];
  return r16 >> (16 - length);
}

// Every `step`th slot of [from, end) gets `entry`. The chunk decoders build tables at thousands of
// candidate bit positions, and these fills were most of it.
KELDORA_PLAIN_LOOP void fillSlots(std::uint32_t* table, std::size_t from, std::size_t end, std::size_t step,
                              std::uint32_t entry) {
  for (std::size_t i = from; i < end; i += step) table[i] = entry;
}

}  // namespace

bool codeFits(const std::uint8_t* lens, unsigned n, TableKind kind, unsigned count[16], unsigned& maxLen) {
  std::fill(count, count + 16, 0u);
  for (unsigned i = 0; i < n; ++i) {
    // Keeps the index inside count[16].
    if (lens[i] > 15) return false;
    ++count[lens[i]];
  }
  // Length 0 means an unused symbol; buildTable's code numbering also needs this zero to start
  // from code 0.
  count[0] = 0;
  maxLen = 15;
  while (maxLen > 0 && count[maxLen] == 0) --maxLen;
  if (maxLen == 0) return kind == TableKind::distances;  // no distances: fine until one is used
  // Counts the codes still free at each length: lengths 1, 2, 2 give 2 - 1 = 1, then 2 - 2 = 0, a
  // complete code.
  int left = 1;
  for (unsigned len = 1; len <= 15; ++len) {
    left = (left << 1) - static_cast<int>(count[len]);
    if (left < 0) return false;  // over-subscribed
  }
  return left == 0 || (kind != TableKind::codeLengths && maxLen == 1);  // else incomplete
}

bool buildTable(const std::uint8_t* lens, unsigned n, TableKind kind, bool deflate64, std::uint32_t* table,
                std::size_t capacity, unsigned rootBits) {
  unsigned count[16];
  unsigned maxLen = 0;
  if (!codeFits(lens, n, kind, count, maxLen)) return false;
  const std::size_t rootSize = std::size_t{1} << rootBits;
  if (capacity < rootSize) return false;
  // No code, or the lone one-bit code, leaves slots no code fills: they stay invalid.
  if (maxLen <= 1 && count[1] < 2) fillSlots(table, 0, rootSize, 1, kInvalidEntry);
  if (maxLen == 0) return true;

  unsigned offsets[17] = {};
  for (unsigned len = 1; len <= 15; ++len) offsets[len + 1] = offsets[len] + count[len];
  std::uint16_t sorted[320];
  for (unsigned i = 0; i < n; ++i)
    if (lens[i]) sorted[offsets[lens[i]]++] = static_cast<std::uint16_t>(i);

  // First code of each length: lengths 1, 2, 2 start at 0 and at binary 10, so the last symbol
  // gets 11.
  unsigned nextCode[16] = {};
  unsigned code = 0;
  for (unsigned len = 1; len <= 15; ++len) {
    code = (code + count[len - 1]) << 1;
    nextCode[len] = code;
  }

  unsigned remaining[16];
  for (unsigned len = 0; len < 16; ++len) remaining[len] = count[len];
  const unsigned rootMask = static_cast<unsigned>(rootSize - 1);
  std::size_t next = rootSize;  // where the next subtable goes
  // No masked prefix can equal this, so the first long code opens a subtable.
  unsigned currentPrefix = ~0u;
  std::size_t subStart = 0;
  unsigned subBits = 0;
  unsigned symbols = 0;
  for (unsigned len = 1; len <= 15; ++len) symbols += count[len];

  // Canonical order keeps codes with the same root prefix together, so one open subtable at a time
  // is enough.
  for (unsigned k = 0; k < symbols; ++k) {
    unsigned sym = sorted[k];
    unsigned len = lens[sym];
    unsigned rev = reverseBits(nextCode[len]++, len);
    std::uint32_t entry = symbolEntry(sym, kind, deflate64, len);
    if (len <= rootBits) {
      fillSlots(table, rev, rootSize, std::size_t{1} << len, entry);
    } else {
      unsigned prefix = rev & rootMask;
      if (prefix != currentPrefix) {
        // Size the subtable to hold every code that shares this prefix.
        unsigned curr = len - rootBits;
        // Free slots at the current width. With 10 root bits, one 11-bit code and then two 12-bit
        // ones, room goes 2, 1, then doubles to 2 at the longest length, giving four slots.
        int room = 1 << curr;
        while (curr + rootBits < maxLen) {
          room -= static_cast<int>(remaining[curr + rootBits]);
          if (room <= 0) break;
          ++curr;
          room <<= 1;
        }
        subBits = curr;
        subStart = next;
        next += std::size_t{1} << subBits;
        // Checked before the fill writes anything; the start must also fit the entry's 16 value
        // bits.
        if (next > capacity || subStart > 0xFFFF) return false;
        fillSlots(table, subStart, next, 1, kInvalidEntry);
        table[prefix] = makeEntry(static_cast<unsigned>(subStart), subBits, kSubFlag, rootBits);
        currentPrefix = prefix;
      }
      unsigned sub = rev >> rootBits;
      unsigned step = 1u << (len - rootBits);
      fillSlots(table, subStart + sub, subStart + (std::size_t{1} << subBits), step, entry);
    }
    // Only after the sizing above, which has to count the current code too.
    --remaining[len];
  }
  return true;
}

namespace {

// All 288 and 32 symbols get lengths, even the meaningless ones, because codeFits would refuse the
// incomplete code left without them. The longest codes, 9 and 5 bits, fit the root tables, so no
// subtables arise.
struct FixedTables : HuffmanTables {
  explicit FixedTables(bool deflate64) {
    std::uint8_t lens[288];
    for (unsigned i = 0; i < 144; ++i) lens[i] = 8;
    for (unsigned i = 144; i < 256; ++i) lens[i] = 9;
    for (unsigned i = 256; i < 280; ++i) lens[i] = 7;
    for (unsigned i = 280; i < 288; ++i) lens[i] = 8;
    buildTable(lens, 288, TableKind::literals, deflate64, lit, kLitTableSize, kLitBits);
    std::uint8_t dl[32];
    for (auto& l : dl) l = 5;
    buildTable(dl, 32, TableKind::distances, deflate64, dist, kDistTableSize, kDistBits);
  }
};

}  // namespace

const HuffmanTables& fixedTables(bool deflate64) {
  // The first call builds both variants, whichever it asks for; initialization of local statics is
  // thread-safe, so workers may race to it.
  static const FixedTables plain(false), wide(true);
  return deflate64 ? wide : plain;
}

}  // namespace inflate_detail
}  // namespace zip
