#pragma once
// Fuzz input read as a program that spells out a member's content: literals, runs, copies from
// far back and repetitions of the step before, so that a few KiB describe several MiB. The
// content comes out twice: as bytes (for CRCs and stored members) and as literal/match tokens
// that an LZ stream can be written from without searching for matches.
//
// One step per byte `op`:
//   00-3F  op+1 literal bytes follow
//   40-7F  a run of the next byte, ((op & 3F) + 1) * 256 long
//   80-BF  a copy from 1 + (next two bytes, little-endian) back, ((op & 3F) + 1) * 64 long
//   C0-FE  the step before once more, ((op & 3F) + 1) * 16 times
//   FF     end of the member
// Copies reach back at most `window` bytes (and never before the start); content stops at `limit`.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/common/plain.h"

namespace fuzzprogram {

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}
  bool done() const { return p_ >= end_; }
  std::uint8_t byte() { return p_ < end_ ? *p_++ : 0; }
  std::uint16_t word() {
    std::uint16_t lo = byte();
    return static_cast<std::uint16_t>(lo | (byte() << 8));
  }
  std::size_t left() const { return static_cast<std::size_t>(end_ - p_); }
  // Up to n bytes (fewer at the end of the input): *n is set to how many.
  const std::uint8_t* take(std::size_t& n) {
    if (n > left()) n = left();
    const std::uint8_t* at = p_;
    p_ += n;
    return at;
  }
  std::string text(std::size_t n) {
    const std::uint8_t* at = take(n);
    return std::string(reinterpret_cast<const char*>(at), n);
  }

 private:
  const std::uint8_t* p_;
  const std::uint8_t* end_;
};

struct Token {
  std::uint32_t length;    // 1 for a literal
  std::uint32_t distance;  // 0 for a literal, else how far back (1 = the byte before)
};

struct Content {
  std::vector<std::uint8_t> bytes;
  std::vector<Token> tokens;
  void clear() {
    bytes.clear();
    tokens.clear();
  }
};

namespace detail {

FUZZ_PLAIN inline void copyBack(std::vector<std::uint8_t>& b, std::size_t distance, std::size_t length) {
  // [start, to) repeats with the period `distance` and its length stays a multiple of it, so
  // each step may copy all of it: a run of a million bytes takes twenty copies.
  const std::size_t start = b.size() - distance;
  std::size_t to = b.size();
  b.resize(b.size() + length);
  std::uint8_t* d = b.data();
  while (length) {
    std::size_t chunk = std::min(length, to - start);
    std::memcpy(d + to, d + start, chunk);
    to += chunk;
    length -= chunk;
  }
}

}  // namespace detail

// Reads one member's steps into `out` (cleared first). Plain, as the copies are: a member may
// take a hundred thousand steps, and none of them is code under test.
FUZZ_PLAIN inline void readMember(Reader& in, Content& out, std::size_t window, std::size_t limit) {
  out.clear();
  enum { none, literal, run, copy } lastKind = none;
  std::size_t lastLength = 0, lastDistance = 0;
  std::uint8_t lastByte = 0;
  auto addMatch = [&](std::size_t distance, std::size_t length) FUZZ_PLAIN {
    if (length > limit - out.bytes.size()) length = limit - out.bytes.size();
    if (!length || !distance || distance > out.bytes.size()) return;
    out.tokens.push_back({static_cast<std::uint32_t>(length), static_cast<std::uint32_t>(distance)});
    detail::copyBack(out.bytes, distance, length);
  };
  auto addLiterals = [&](const std::uint8_t* p, std::size_t n) FUZZ_PLAIN {
    if (n > limit - out.bytes.size()) n = limit - out.bytes.size();
    for (std::size_t i = 0; i < n; ++i) out.tokens.push_back({1, 0});
    out.bytes.insert(out.bytes.end(), p, p + n);
  };
  auto addRun = [&](std::uint8_t b, std::size_t length) FUZZ_PLAIN {
    addLiterals(&b, 1);
    addMatch(1, length - 1);
  };
  auto addCopy = [&](std::size_t distance, std::size_t length) FUZZ_PLAIN {
    if (distance > window) distance = window;
    if (distance > out.bytes.size()) distance = out.bytes.size();
    addMatch(distance, length);
  };
  while (!in.done()) {  // steps past the limit are read but make nothing, so the next member starts right
    std::uint8_t op = in.byte();
    if (op == 0xFF) break;
    if (op < 0x40) {
      std::size_t n = op + 1u;
      const std::uint8_t* p = in.take(n);
      if (!n) break;
      addLiterals(p, n);
      lastKind = literal;
      lastLength = n;
    } else if (op < 0x80) {
      lastByte = in.byte();
      lastLength = ((op & 0x3Fu) + 1) * 256;
      addRun(lastByte, lastLength);
      lastKind = run;
    } else if (op < 0xC0) {
      lastDistance = in.word() + 1u;
      lastLength = ((op & 0x3Fu) + 1) * 64;
      addCopy(lastDistance, lastLength);
      lastKind = copy;
    } else {
      unsigned times = ((op & 0x3Fu) + 1) * 16;
      for (unsigned t = 0; t < times && out.bytes.size() < limit; ++t) {
        if (lastKind == run) addRun(lastByte, lastLength);
        else if (lastKind == copy) addCopy(lastDistance, lastLength);
        else if (lastKind == literal) addCopy(lastLength, lastLength);
        else break;
      }
    }
  }
}

}  // namespace fuzzprogram
