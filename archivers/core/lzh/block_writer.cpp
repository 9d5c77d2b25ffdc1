#include "archivers/core/lzh/block_writer.h"

#include <cstring>

#include "archivers/core/lzh/huffman_encoder.h"

namespace lzh::detail {
namespace {

struct Tables {
  std::uint8_t charLen[kCharCodes];
  std::uint8_t posLen[kMaxPositionCodes];
  std::uint8_t tempLen[kTempCodes];
  std::uint32_t tempFreq[kTempCodes];
  int charUsed, posUsed;
  int charSingle = 0, posSingle = 0;
  int charCount = 0;  // char lengths written (past the last used)
};

int single(const std::uint32_t* freq, int n) {
  for (int i = 0; i < n; ++i)
    if (freq[i]) return i;
  return 0;
}

// The run-length form of the char lengths, as codes of the temporary table:
// 0 = one zero, 1 = 3..18 zeros (4 bits), 2 = 20.. zeros (9 bits), k + 2 = length k.
template <typename Sink>
void charLengthCodes(const std::uint8_t* len, int n, Sink&& sink) {
  int i = 0;
  while (i < n) {
    int k = len[i++];
    if (k == 0) {
      int run = 1;
      while (i < n && len[i] == 0) {
        ++i;
        ++run;
      }
      if (run <= 2) {
        for (int r = 0; r < run; ++r) sink(0, 0, 0);
      } else if (run <= 18) {
        sink(1, run - 3, 4);
      } else if (run == 19) {
        sink(0, 0, 0);
        sink(1, 15, 4);
      } else {
        sink(2, run - 20, kCharCountBits);
      }
    } else {
      sink(k + 2, 0, 0);
    }
  }
}

void makeTables(const BlockStats& s, int positionCodes, Tables* t) {
  t->charUsed = buildCodeLengths(s.chars, kCharCodes, 16, t->charLen);
  if (t->charUsed < 2) t->charSingle = single(s.chars, kCharCodes);
  t->posUsed = buildCodeLengths(s.positions, positionCodes, 16, t->posLen);
  if (t->posUsed < 2) t->posSingle = single(s.positions, positionCodes);
  std::memset(t->tempFreq, 0, sizeof t->tempFreq);
  if (t->charUsed >= 2) {
    int n = kCharCodes;
    while (n > 0 && t->charLen[n - 1] == 0) --n;
    t->charCount = n;
    charLengthCodes(t->charLen, n, [&](int code, int, int) { ++t->tempFreq[code]; });
    int used = buildCodeLengths(t->tempFreq, kTempCodes, 16, t->tempLen);
    if (used < 2) {
      // The temporary table is always written out in full, never in its one-symbol form:
      // libarchive's reader rejects that form. A partner symbol of the same length makes
      // the code complete, at one bit per char length.
      int s = single(t->tempFreq, kTempCodes);
      t->tempLen[s] = 1;
      t->tempLen[s >= 2 ? 0 : 2] = 1;  // three entries at least, as below
    }
  } else {
    // Chars in their one-symbol form; the temporary table is unused but written in full
    // for the same reason, as the smallest table libarchive takes (three entries).
    std::memset(t->tempLen, 0, sizeof t->tempLen);
    t->tempLen[0] = 1;
    t->tempLen[2] = 1;
  }
}

// Bits of a length table written with 3-bit/unary lengths; `special` is where the
// two-bit zero run goes (-1 for none).
std::uint64_t lengthTableBits(const std::uint8_t* len, int n, int countBits, int special) {
  while (n > 0 && len[n - 1] == 0) --n;
  std::uint64_t bits = countBits;
  int i = 0;
  while (i < n) {
    int k = len[i++];
    bits += k <= 6 ? 3 : k - 3;
    if (i == special) {
      while (i < 6 && i < n && len[i] == 0) ++i;
      bits += 2;
    }
  }
  return bits;
}

void writeLengthTable(BitOutput& out, const std::uint8_t* len, int n, int countBits, int special) {
  while (n > 0 && len[n - 1] == 0) --n;
  out.put(static_cast<std::uint32_t>(n), countBits);
  int i = 0;
  while (i < n) {
    int k = len[i++];
    if (k <= 6)
      out.put(static_cast<std::uint32_t>(k), 3);
    else
      out.put((1u << (k - 3)) - 2, k - 3);
    if (i == special) {
      // The zero run stays inside the table: libarchive rejects one reaching past it.
      while (i < 6 && i < n && len[i] == 0) ++i;
      out.put(static_cast<std::uint32_t>((i - 3) & 3), 2);
    }
  }
}

}  // namespace

void blockLengths(const BlockStats& stats, int positionCodes, std::uint8_t* charLen, std::uint8_t* posLen) {
  Tables t;
  makeTables(stats, positionCodes, &t);
  std::memcpy(charLen, t.charLen, sizeof t.charLen);
  std::memset(posLen, 0, kMaxPositionCodes);
  std::memcpy(posLen, t.posLen, positionCodes);
}

std::uint64_t blockBits(const BlockStats& s, int positionCodes, int positionBits) {
  Tables t;
  makeTables(s, positionCodes, &t);
  std::uint64_t bits = 16;
  bits += lengthTableBits(t.tempLen, kTempCodes, kTempCountBits, 3);
  if (t.charUsed >= 2) {
    bits += kCharCountBits;
    charLengthCodes(t.charLen, t.charCount, [&](int code, int, int extra) { bits += t.tempLen[code] + extra; });
  } else {
    bits += 2 * kCharCountBits;
  }
  bits += t.posUsed >= 2 ? lengthTableBits(t.posLen, positionCodes, positionBits, -1) : 2 * positionBits;
  for (int i = 0; i < kCharCodes; ++i) bits += std::uint64_t(s.chars[i]) * t.charLen[i];
  for (int i = 0; i < positionCodes; ++i) {
    if (!s.positions[i]) continue;
    bits += std::uint64_t(s.positions[i]) * (t.posLen[i] + (i > 1 ? i - 1 : 0));
  }
  return bits;
}

void writeBlock(BitOutput& out, const LzSymbol* sym, std::size_t count, int positionCodes, int positionBits) {
  BlockStats s;
  for (std::size_t i = 0; i < count; ++i) s.add(sym[i]);
  Tables t;
  makeTables(s, positionCodes, &t);

  out.put(static_cast<std::uint32_t>(count), 16);
  std::uint16_t tempCode[kTempCodes];
  writeLengthTable(out, t.tempLen, kTempCodes, kTempCountBits, 3);
  if (t.charUsed >= 2) {
    buildCodes(t.tempLen, kTempCodes, tempCode);
    out.put(static_cast<std::uint32_t>(t.charCount), kCharCountBits);
    charLengthCodes(t.charLen, t.charCount, [&](int code, int value, int extra) {
      out.put(tempCode[code], t.tempLen[code]);
      if (extra) out.put(static_cast<std::uint32_t>(value), extra);
    });
  } else {
    out.put(0, kCharCountBits);
    out.put(static_cast<std::uint32_t>(t.charSingle), kCharCountBits);
  }
  if (t.posUsed >= 2) {
    writeLengthTable(out, t.posLen, positionCodes, positionBits, -1);
  } else {
    out.put(0, positionBits);
    out.put(static_cast<std::uint32_t>(t.posSingle), positionBits);
  }

  std::uint16_t charCode[kCharCodes], posCode[kMaxPositionCodes];
  buildCodes(t.charLen, kCharCodes, charCode);
  buildCodes(t.posLen, positionCodes, posCode);
  for (std::size_t i = 0; i < count; ++i) {
    unsigned c = sym[i].code;
    out.put(charCode[c], t.charLen[c]);
    if (c >= 256) {
      unsigned d = sym[i].distance;
      int p = positionCode(d);
      // One combined put: code and extra bits together stay within 32 bits.
      if (p > 1)
        out.put((std::uint32_t(posCode[p]) << (p - 1)) | (d & ((1u << (p - 1)) - 1)), t.posLen[p] + p - 1);
      else
        out.put(posCode[p], t.posLen[p]);
    }
  }
}

}  // namespace lzh::detail
