#pragma once
// Canonical Huffman decoding for the LZH block tables: a first-level lookup on the top
// kLookupBits bits, and a walk over the code lengths for the rare longer codes.
#include <cstdint>

#include "archivers/core/lzh/bit_input.h"

namespace lzh::detail {

constexpr int kMaxCodeBits = 16;

template <int kLookupBits, int kMaxSymbols>
class HuffmanDecoder {
 public:
  // Builds the table from code lengths (0 = unused). False unless the lengths form a complete
  // prefix code with no length above 16; exactly one used symbol is also accepted (it then
  // takes its own length's worth of zero bits, as a lone code of that length would).
  bool build(const std::uint8_t* lengths, int n) {
    if (n < 0 || n > kMaxSymbols) return false;
    int count[kMaxCodeBits + 1] = {};
    for (int i = 0; i < n; ++i) {
      if (lengths[i] > kMaxCodeBits) return false;
      ++count[lengths[i]];
    }
    int used = n - count[0];
    if (used == 0) return false;
    if (used == 1) {
      int lone = 0;
      while (!lengths[lone]) ++lone;
      setSingle(lone, lengths[lone]);
      return true;
    }
    std::uint32_t kraft = 0;
    for (int len = 1; len <= kMaxCodeBits; ++len) kraft += std::uint32_t(count[len]) << (kMaxCodeBits - len);
    if (kraft != (1u << kMaxCodeBits)) return false;

    std::uint32_t code = 0, shortEnd = 0;
    std::uint32_t nextCode[kMaxCodeBits + 1];
    std::uint16_t next[kMaxCodeBits + 1];
    int offset = 0;
    for (int len = 1; len <= kMaxCodeBits; ++len) {
      first_[len] = nextCode[len] = code;
      count_[len] = static_cast<std::uint16_t>(count[len]);
      offset_[len] = next[len] = static_cast<std::uint16_t>(offset);
      offset += count[len];
      code = (code + count[len]) << 1;
      if (len <= kLookupBits) shortEnd += std::uint32_t(count[len]) << (kLookupBits - len);
    }
    // The code is complete, so the short codes fill the front of the lookup table and the
    // prefixes of the long ones (taken by the slow path) the rest.
    for (std::uint32_t j = shortEnd; j < (1u << kLookupBits); ++j) lut_[j] = kLong;
    // One pass in symbol order hands out each length's codes in canonical order.
    for (int i = 0; i < n; ++i) {
      const int len = lengths[i];
      if (!len) continue;
      if (len <= kLookupBits) {
        std::uint32_t* dst = lut_ + (nextCode[len]++ << (kLookupBits - len));
        const std::uint32_t e = (std::uint32_t(len) << 16) | static_cast<std::uint32_t>(i);
        for (std::uint32_t j = 0, span = 1u << (kLookupBits - len); j < span; ++j) dst[j] = e;
      } else {
        sorted_[next[len]++] = static_cast<std::uint16_t>(i);
      }
    }
    return true;
  }

  // A table with one symbol. bits = 0 is the stream's "n = 0" form: the symbol takes no
  // bits. Otherwise it is a lone code of that length (all zeros); anything else is invalid.
  void setSingle(int symbol, int bits = 0) {
    for (int len = 0; len <= kMaxCodeBits; ++len) count_[len] = 0;
    if (bits <= kLookupBits) {
      std::uint32_t span = 1u << (kLookupBits - bits);
      std::uint32_t e = (std::uint32_t(bits) << 16) | static_cast<std::uint32_t>(symbol);
      for (std::uint32_t j = 0; j < (1u << kLookupBits); ++j) lut_[j] = j < span ? e : kLong;
    } else {
      for (std::uint32_t j = 0; j < (1u << kLookupBits); ++j) lut_[j] = kLong;
      first_[bits] = 0;
      count_[bits] = 1;
      offset_[bits] = 0;
      sorted_[0] = static_cast<std::uint16_t>(symbol);
    }
  }

  // Decodes one symbol from the top of a bit window holding at least 16 valid bits; sets
  // *used to the bits it took. Returns -1 on a code the table does not hold.
  inline int decode(std::uint64_t window, int* used) const {
    std::uint32_t e = lut_[window >> (64 - kLookupBits)];
    if (e != kLong) {
      *used = static_cast<int>(e >> 16);
      return static_cast<int>(e & 0xFFFF);
    }
    return decodeLong(window, used);
  }

  template <typename In>
  inline int decode(In& in) const {
    int used = 0;
    int s = decode(in.window(), &used);
    in.skip(used);
    return s;
  }

 private:
  static constexpr std::uint32_t kLong = 0xFFFFFFFFu;

  int decodeLong(std::uint64_t window, int* used) const {
    std::uint32_t v = static_cast<std::uint32_t>(window >> (64 - kMaxCodeBits));
    for (int len = kLookupBits + 1; len <= kMaxCodeBits; ++len) {
      std::uint32_t c = v >> (kMaxCodeBits - len);
      if (c - first_[len] < count_[len]) {
        *used = len;
        return sorted_[offset_[len] + (c - first_[len])];
      }
    }
    return -1;
  }

  std::uint32_t lut_[1u << kLookupBits];
  std::uint32_t first_[kMaxCodeBits + 1] = {};
  std::uint16_t count_[kMaxCodeBits + 1] = {};
  std::uint16_t offset_[kMaxCodeBits + 1] = {};
  std::uint16_t sorted_[kMaxSymbols];
};

}  // namespace lzh::detail
