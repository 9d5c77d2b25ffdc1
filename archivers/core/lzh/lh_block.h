#pragma once
// The -lh4- to -lh7- block header (a symbol count and three code tables), read both by the
// decoder that walks a member and by the workers that look for block starts in a chunk.
// `In` is a bit reader with refill(), peek(n), window(), skip(n) and get(n). With kQuick, a
// table stops at its first length that oversubscribes the code (the search for block starts
// in arbitrary bits); the decoder reads every table whole, as the bits it takes decide how a
// member that ends early fails.
#include <cstdint>

#include "archivers/core/lzh/huffman_decoder.h"
#include "archivers/core/lzh/lh_format.h"

namespace lzh::detail {

struct LhTables {
  HuffmanDecoder<8, kTempCodes> temp;
  HuffmanDecoder<10, kCharCodes> chars;
  HuffmanDecoder<8, kMaxPositionCodes> positions;
};

// A mislabelled stream may announce more position codes than its label allows, up to what
// the count field and our window hold.
inline int maxPositionCodes(const LhParams& p) {
  int fieldMax = (1 << p.positionBits) - 1;
  return fieldMax < kMaxPositionCodes ? fieldMax : kMaxPositionCodes;
}

// Lengths 0-6 in three bits; 7 and up as 111 followed by (length - 7) ones and a zero.
// Returns -1 past 16.
template <typename In>
int readLength(In& in) {
  in.refill();
  int c = static_cast<int>(in.peek(3));
  if (c < 7) {
    in.skip(3);
    return c;
  }
  std::uint64_t w = in.window() << 3;
  while (w & (std::uint64_t(1) << 63)) {
    ++c;
    if (c > kMaxCodeBits) return -1;
    w <<= 1;
  }
  in.skip(c - 3);
  return c;
}

// Counts code lengths against the Kraft sum; false once they oversubscribe.
struct KraftSum {
  std::uint32_t sum = 0;
  bool add(int len) {
    if (len) sum += std::uint32_t(1) << (kMaxCodeBits - len);
    return sum <= (std::uint32_t(1) << kMaxCodeBits);
  }
};

template <bool kQuick, typename In>
bool readTempLengths(In& in, LhTables& t) {
  int n = static_cast<int>(in.get(kTempCountBits));
  if (n == 0) {
    int c = static_cast<int>(in.get(kTempCountBits));
    if (c >= kTempCodes) return false;
    t.temp.setSingle(c);
    return true;
  }
  if (n > kTempCodes) return false;
  std::uint8_t len[kTempCodes] = {};
  KraftSum kraft;
  int i = 0;
  while (i < n) {
    int c = readLength(in);
    if (c < 0 || (kQuick && !kraft.add(c))) return false;
    len[i++] = static_cast<std::uint8_t>(c);
    if (i == 3) {
      // A run of up to three zeros after the first three lengths, kept inside the table.
      int zeros = static_cast<int>(in.get(2));
      while (zeros-- > 0 && i < n) len[i++] = 0;
    }
  }
  return t.temp.build(len, n);
}

template <bool kQuick, typename In>
bool readCharLengths(In& in, LhTables& t) {
  int n = static_cast<int>(in.get(kCharCountBits));
  if (n == 0) {
    int c = static_cast<int>(in.get(kCharCountBits));
    if (c >= kCharCodes) return false;
    t.chars.setSingle(c);
    return true;
  }
  if (n > kCharCodes) return false;
  std::uint8_t len[kCharCodes] = {};
  KraftSum kraft;
  int i = 0;
  while (i < n) {
    in.refill();
    int c = t.temp.decode(in);
    if (c < 0) return false;
    if (c <= 2) {
      int zeros = c == 0 ? 1 : c == 1 ? static_cast<int>(in.get(4)) + 3 : static_cast<int>(in.get(kCharCountBits)) + 20;
      if (zeros > n - i) zeros = n - i;  // a run never reaches past the announced count
      i += zeros;                        // len[] is already zero
    } else {
      if (kQuick && !kraft.add(c - 2)) return false;
      len[i++] = static_cast<std::uint8_t>(c - 2);
    }
  }
  return t.chars.build(len, n);
}

template <bool kQuick, typename In>
bool readPositionLengths(In& in, const LhParams& p, LhTables& t) {
  const int most = maxPositionCodes(p);
  int n = static_cast<int>(in.get(p.positionBits));
  if (n == 0) {
    int c = static_cast<int>(in.get(p.positionBits));
    if (c >= most) return false;
    t.positions.setSingle(c);
    return true;
  }
  if (n > most) return false;
  std::uint8_t len[kMaxPositionCodes] = {};
  KraftSum kraft;
  for (int i = 0; i < n; ++i) {
    int c = readLength(in);
    if (c < 0 || (kQuick && !kraft.add(c))) return false;
    len[i] = static_cast<std::uint8_t>(c);
  }
  return t.positions.build(len, n);
}

// The block's symbol count into `count`, then its tables.
template <bool kQuick = false, typename In>
bool readBlockHeader(In& in, const LhParams& p, LhTables& t, std::uint32_t& count) {
  count = in.get(16);
  return readTempLengths<kQuick>(in, t) && readCharLengths<kQuick>(in, t) && readPositionLengths<kQuick>(in, p, t);
}

}  // namespace lzh::detail
