#pragma once
// A deliberately plain inflater for the fuzzers: one bit at a time, codes decoded by walking the
// canonical code lengths, the whole output in one vector. Nothing like the fast decoder, so the two
// fail differently; checked against zlib for deflate, it is the judge of deflate64. It is not
// under test, so it runs unchecked and unmeasured, and its output buffer is kept from run to run.
#include <cstdint>
#include <vector>

#include "fuzz/common/plain.h"

namespace reference {

enum class Verdict { ok, bad, truncated, tooLong };

class Inflater {
 public:
  Inflater(const std::uint8_t* data, std::size_t size, bool deflate64, std::size_t cap)
      : data_(data), size_(size), deflate64_(deflate64), cap_(cap) {
    if (out_.size() < cap) out_.resize(cap);
    o_ = out_.data();
  }

  FUZZ_PLAIN Verdict run() {
    try {
      for (bool last = false; !last;) {
        last = bits(1);
        unsigned type = bits(2);
        if (type == 0) stored();
        else if (type == 1) fixed();
        else if (type == 2) dynamic();
        else throw Verdict::bad;
      }
      return Verdict::ok;
    } catch (Verdict v) {
      return v;
    }
  }
  // The output so far.
  const std::uint8_t* data() const { return o_; }
  std::size_t size() const { return len_; }
  std::size_t consumedBytes() const { return (bitPos_ + 7) / 8; }
  std::uint32_t crc() const { return fuzzplain::crc32(0, data(), len_); }

 private:
  static std::vector<std::uint8_t>& buffer() {
    static std::vector<std::uint8_t> b;
    return b;
  }
  // Raw arrays, not vectors: their inlined members would be instrumented after all.
  struct Code {
    unsigned count[16] = {};
    unsigned symbols[288];
    unsigned used = 0;
  };

  FUZZ_PLAIN unsigned bits(unsigned n) {
    unsigned v = 0;
    for (unsigned i = 0; i < n; ++i) {
      if (bitPos_ / 8 >= size_) throw Verdict::truncated;
      v |= ((data_[bitPos_ / 8] >> (bitPos_ % 8)) & 1u) << i;
      ++bitPos_;
    }
    return v;
  }

  FUZZ_PLAIN void put(std::uint8_t b) {
    if (len_ >= cap_) throw Verdict::tooLong;
    o_[len_++] = b;
  }

  FUZZ_PLAIN void stored() {
    bitPos_ = (bitPos_ + 7) / 8 * 8;
    unsigned len = bits(16), nlen = bits(16);
    if (len != (~nlen & 0xFFFFu)) throw Verdict::bad;
    // Room first, then the byte: a stored block at the ceiling is too long even if its bytes are missing.
    while (len--) {
      if (len_ >= cap_) throw Verdict::tooLong;
      put(static_cast<std::uint8_t>(bits(8)));
    }
  }

  // Returns false for codes deflate refuses; `lengthsCode` must be complete.
  FUZZ_PLAIN static bool build(const unsigned* lens, unsigned n, Code& c, bool lengthsCode) {
    for (unsigned i = 0; i < n; ++i) ++c.count[lens[i]];
    unsigned used = 0;
    for (unsigned l = 1; l < 16; ++l) used += c.count[l];
    if (used == 0) return !lengthsCode;
    int left = 1;
    for (unsigned l = 1; l < 16; ++l) {
      left = left * 2 - static_cast<int>(c.count[l]);
      if (left < 0) return false;
    }
    if (left > 0 && (lengthsCode || !(used == 1 && c.count[1] == 1))) return false;
    for (unsigned l = 1; l < 16; ++l)
      for (unsigned s = 0; s < n; ++s)
        if (lens[s] == l) c.symbols[c.used++] = s;
    return true;
  }

  FUZZ_PLAIN unsigned decode(const Code& c) {
    unsigned code = 0, first = 0, index = 0;
    for (unsigned l = 1; l < 16; ++l) {
      code |= bits(1);
      unsigned count = c.count[l];
      if (code < first + count) return c.symbols[index + (code - first)];
      index += count;
      first = (first + count) << 1;
      code <<= 1;
    }
    throw Verdict::bad;  // an unused code of an incomplete code
  }

  FUZZ_PLAIN void codes(const Code& lit, const Code& dist) {
    static const unsigned lbase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                       31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const unsigned lextra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                        2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    for (;;) {
      unsigned sym = decode(lit);
      if (sym < 256) {
        put(static_cast<std::uint8_t>(sym));
        continue;
      }
      if (sym == 256) return;
      if (sym > 285) throw Verdict::bad;
      unsigned len = (sym == 285 && deflate64_) ? 3 + bits(16) : lbase[sym - 257] + bits(lextra[sym - 257]);
      unsigned d = decode(dist);
      if (d >= (deflate64_ ? 32u : 30u)) throw Verdict::bad;
      // distance bases: 1,2,3,4 then doubling pairs
      unsigned extra = d < 4 ? 0 : d / 2 - 1;
      unsigned base = d < 4 ? d + 1 : ((2u + (d & 1)) << extra) + 1;
      unsigned distance = base + bits(extra);
      if (distance > len_) throw Verdict::bad;
      while (len--) put(o_[len_ - distance]);
    }
  }

  FUZZ_PLAIN void fixed() {
    unsigned lens[288];
    for (unsigned i = 0; i < 288; ++i) lens[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    unsigned dl[32];
    for (auto& l : dl) l = 5;
    Code lit, dist;
    build(lens, 288, lit, false);
    build(dl, 32, dist, false);
    codes(lit, dist);
  }

  FUZZ_PLAIN void dynamic() {
    unsigned nlit = bits(5) + 257, ndist = bits(5) + 1, ncode = bits(4) + 4;
    if (nlit > 286 || ndist > (deflate64_ ? 32u : 30u)) throw Verdict::bad;
    static const unsigned order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    unsigned cl[19] = {};
    for (unsigned i = 0; i < ncode; ++i) cl[order[i]] = bits(3);
    Code clc;
    if (!build(cl, 19, clc, true)) throw Verdict::bad;
    unsigned lens[320] = {};
    unsigned i = 0;
    while (i < nlit + ndist) {
      unsigned sym = decode(clc);
      if (sym < 16) {
        lens[i++] = sym;
        continue;
      }
      unsigned value = 0, repeat;
      if (sym == 16) {
        if (i == 0) throw Verdict::bad;
        value = lens[i - 1];
        repeat = 3 + bits(2);
      } else if (sym == 17) {
        repeat = 3 + bits(3);
      } else {
        repeat = 11 + bits(7);
      }
      if (i + repeat > nlit + ndist) throw Verdict::bad;
      while (repeat--) lens[i++] = value;
    }
    if (lens[256] == 0) throw Verdict::bad;
    Code lit, dist;
    if (!build(lens, nlit, lit, false) || !build(lens + nlit, ndist, dist, false)) throw Verdict::bad;
    codes(lit, dist);
  }

  const std::uint8_t* data_;
  std::size_t size_;
  bool deflate64_;
  std::size_t cap_;
  std::size_t bitPos_ = 0;
  std::vector<std::uint8_t>& out_ = buffer();  // kept from run to run, `cap_` long
  std::uint8_t* o_ = nullptr;
  std::size_t len_ = 0;
};

}  // namespace reference
