// Hand-made bzip2 streams, one rule each: a tiny encoder (naive transform, move-to-front, zero runs,
// one Huffman code) writes a valid block, and each case bends one field of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "archivers/core/zip/bunzip2_detail.h"
#include "codec_test_util.h"

namespace {

using namespace zip_test;
using zip::DecodeStatus;
using zip::bzip2_detail::Failure;

// Packs bits most significant first, the order of a bzip2 stream; BitWriter in the shared helpers
// fills each byte from the low end instead. On an empty writer bits(5, 3) gives the single byte
// 0xA0.
class MsbWriter {
 public:
  void bits(std::uint64_t value, unsigned n) {
    for (unsigned i = n; i-- > 0;) {
      // A byte is opened as zero when its first bit arrives, so clear bits need no write and the
      // last byte ends padded with zeros.
      if (count_ == 0) bytes.push_back(0);
      if ((value >> i) & 1) bytes.back() |= static_cast<std::uint8_t>(0x80u >> count_);
      count_ = (count_ + 1) & 7;
    }
  }
  Bytes bytes;

 private:
  unsigned count_ = 0;
};

// bzip2's CRC feeds each byte in at the high end, starts from all ones and inverts the result.
// zlib's crc32 works from the low end, so it can't stand in here.
std::uint32_t blockCrc(const Bytes& data) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (auto b : data) {
    c ^= static_cast<std::uint32_t>(b) << 24;
    // The subtraction gives all ones when the top bit is set and zero otherwise, so the polynomial
    // is applied only when a one is shifted out.
    for (int k = 0; k < 8; ++k) c = (c << 1) ^ (0x04C11DB7u & (0u - (c >> 31)));
  }
  return ~c;
}

// Everything a block says, filled in by encode() and then bent by a case.
struct Block {
  Bytes original;                 // what the stream decodes to
  std::vector<std::uint8_t> used;  // byte values in use
  std::uint32_t origPtr = 0;
  std::uint32_t crc = 0;
  bool randomised = false;
  unsigned nGroups = 2;
  // Positions in the move-to-front list of tables, not table numbers; write() sends each in unary.
  std::vector<unsigned> selectorsMtf;
  std::vector<std::vector<int>> lens;  // per group, one per symbol
  std::vector<unsigned> symbols;       // ends with end of block
  bool overrideCodes = false;          // write `symbols` with codes made from `lens` even if broken
  std::vector<std::pair<std::uint32_t, unsigned>> rawSymbols;  // written as they are, after `symbols`
  unsigned level = 9;
};

// The first run-length stage, a naive transform, move-to-front and the zero runs.
Block encode(const Bytes& original) {
  Block b;
  b.original = original;
  Bytes pre;
  for (std::size_t i = 0; i < original.size();) {
    std::size_t run = 1;
    while (i + run < original.size() && original[i + run] == original[i] && run < 255 + 4) ++run;
    // Four equal bytes must be followed by a count of further ones, even if it is 0. Ten times 'a'
    // becomes "aaaa" and 6; a run stops at 259 because the count is one byte.
    if (run >= 4) {
      pre.insert(pre.end(), 4, original[i]);
      pre.push_back(static_cast<std::uint8_t>(run - 4));
    } else {
      pre.insert(pre.end(), run, original[i]);
    }
    i += run;
  }
  const std::size_t n = pre.size();
  std::vector<std::size_t> rot(n);
  for (std::size_t i = 0; i < n; ++i) rot[i] = i;
  // Compares whole rotations with wrap-around, which is slow and suits only short texts. Identical
  // rotations compare false both ways, as std::sort requires.
  std::sort(rot.begin(), rot.end(), [&](std::size_t a, std::size_t c) {
    for (std::size_t k = 0; k < n; ++k) {
      std::uint8_t x = pre[(a + k) % n], y = pre[(c + k) % n];
      if (x != y) return x < y;
    }
    return false;
  });
  Bytes last(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Adding n first keeps the unsigned index from wrapping when the rotation starts at 0. For
    // "hello" the sorted rotations are elloh, hello, llohe, lohel, ohell, so last is "hoell" and
    // origPtr is 1.
    last[i] = pre[(rot[i] + n - 1) % n];
    if (rot[i] == 0) b.origPtr = static_cast<std::uint32_t>(i);
  }
  bool inUse[256] = {};
  for (auto c : pre) inUse[c] = true;
  for (int v = 0; v < 256; ++v)
    if (inUse[v]) b.used.push_back(static_cast<std::uint8_t>(v));
  std::vector<std::uint8_t> mtf(b.used.begin(), b.used.end());
  std::uint32_t zeros = 0;
  auto flushZeros = [&] {
    // Bijective base 2: RUNA is digit 1, RUNB digit 2.
    while (zeros) {
      // The lowest digit goes first. A run of 4 is even, so it gives RUNB and leaves 1, which
      // gives RUNA: 2 * 1 + 1 * 2.
      if (zeros & 1) {
        b.symbols.push_back(0);
        zeros = (zeros - 1) / 2;
      } else {
        b.symbols.push_back(1);
        zeros = (zeros - 2) / 2;
      }
    }
  };
  for (auto c : last) {
    std::size_t pos = std::find(mtf.begin(), mtf.end(), c) - mtf.begin();
    if (pos == 0) {
      ++zeros;
      continue;
    }
    flushZeros();
    mtf.erase(mtf.begin() + static_cast<std::ptrdiff_t>(pos));
    mtf.insert(mtf.begin(), c);
    // Symbols 0 and 1 are taken by the runs, so position p is sent as p + 1. "hello" ends up as 2
    // 4 3 4 0 5, where 0 is the repeated l and 5 the end of block.
    b.symbols.push_back(static_cast<unsigned>(pos + 1));
  }
  // A run that reaches the end of the block has no later byte to flush it.
  flushZeros();
  const unsigned alpha = static_cast<unsigned>(b.used.size() + 2);
  b.symbols.push_back(alpha - 1);
  int len = 1;
  while ((1u << len) < alpha) ++len;  // equal lengths: complete or incomplete, both allowed
  b.lens.assign(b.nGroups, std::vector<int>(alpha, len));
  // One selector for each 50 symbols, rounded up. All are 0, which picks table 0, the one write()
  // codes with.
  b.selectorsMtf.assign((b.symbols.size() + 49) / 50, 0);
  b.crc = blockCrc(original);
  return b;
}

// Writes the fields as they stand, without checking them against each other, so a bent one reaches
// the decoder. Counts and lists are separate: a case that changes nGroups has to resize lens as
// well, or the fields after it shift.
Bytes write(const Block& b) {
  MsbWriter w;
  w.bits('B', 8), w.bits('Z', 8), w.bits('h', 8), w.bits('0' + b.level, 8);
  w.bits(0x314159265359ull, 48);
  w.bits(b.crc, 32);
  w.bits(b.randomised ? 1 : 0, 1);
  w.bits(b.origPtr, 24);
  std::uint32_t groups = 0;
  // For 'e' (0x65) this sets 0x8000 >> 6, and the map of group 6 gets 0x8000 >> 5. With nothing in
  // use the first map is zero and no second one follows.
  for (auto v : b.used) groups |= 0x8000u >> (v / 16);
  w.bits(groups, 16);
  for (unsigned g = 0; g < 16; ++g) {
    if (!(groups & (0x8000u >> g))) continue;
    std::uint32_t m = 0;
    for (auto v : b.used)
      if (v / 16 == g) m |= 0x8000u >> (v % 16);
    w.bits(m, 16);
  }
  w.bits(b.nGroups, 3);
  w.bits(b.selectorsMtf.size(), 15);
  for (auto s : b.selectorsMtf) {
    for (unsigned k = 0; k < s; ++k) w.bits(1, 1);
    w.bits(0, 1);
  }
  for (const auto& lens : b.lens) {
    // Lengths are sent as steps from the previous one. Starting at the first symbol's own length
    // leaves that symbol just its closing 0 bit.
    int cur = lens.empty() ? 1 : lens[0];
    w.bits(static_cast<unsigned>(cur) & 31, 5);
    for (int target : lens) {
      while (cur < target) w.bits(2, 2), ++cur;  // "1" then "0": one longer
      while (cur > target) w.bits(3, 2), --cur;  // "1" then "1": one shorter
      w.bits(0, 1);
    }
  }
  // Symbols are coded with table 0, so a case can bend table 1 without changing their codes.
  // Lengths in table 0 must stay below 16, the size of the counters in canonicalCodes.
  std::vector<std::uint8_t> l(b.lens[0].begin(), b.lens[0].end());
  std::vector<std::uint32_t> codes = canonicalCodes(l);
  for (auto s : b.symbols) w.bits(codes[s], l[s]);
  for (auto [code, n] : b.rawSymbols) w.bits(code, n);
  w.bits(0x177245385090ull, 48);
  w.bits(b.crc, 32);  // one block: the stream CRC is the block's
  return w.bytes;
}

// What the test demands of libbz2's return code; with "either" it is called but its answer isn't
// checked.
enum class Libbz2 { accepts, refuses, either };

struct RuleCase {
  const char* name;
  const char* text;
  // Runs after encode() and before write(), so it may change single fields or replace the whole
  // block.
  std::function<void(Block&)> bend;
  DecodeStatus status;
  Failure failure;
  Libbz2 libbz2;
};

// The two valid rows bend nothing and tie the encoder itself to both decoders. Limits are bent to
// the first value outside: "hello" is a block of five bytes, so start pointer 5 is too far, and
// with two groups so is selector 2.
const RuleCase kRules[] = {
    {"valid", "hello hello hello, bzip2", [](Block&) {}, DecodeStatus::ok, Failure::none, Libbz2::accepts},
    {"valid_runs", "aaaaaaaaaabbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbc", [](Block&) {}, DecodeStatus::ok,
     Failure::none, Libbz2::accepts},
    {"one_group", "hello", [](Block& b) { b.nGroups = 1; b.lens.resize(1); }, DecodeStatus::corrupt,
     Failure::badHeader, Libbz2::refuses},
    {"seven_groups", "hello", [](Block& b) { b.nGroups = 7; b.lens.resize(7, b.lens[0]); }, DecodeStatus::corrupt,
     Failure::badHeader, Libbz2::refuses},
    {"selector_past_groups", "hello", [](Block& b) { b.selectorsMtf[0] = 2; }, DecodeStatus::corrupt,
     Failure::badHeader, Libbz2::refuses},
    {"no_selectors", "hello", [](Block& b) { b.selectorsMtf.clear(); }, DecodeStatus::corrupt, Failure::badHeader,
     Libbz2::refuses},
    {"too_few_selectors", "the quick brown fox jumps over the lazy dog, THE QUICK BROWN FOX JUMPS OVER",
     [](Block& b) { b.selectorsMtf.resize(1); }, DecodeStatus::corrupt, Failure::badData, Libbz2::refuses},
    {"code_length_21", "hello", [](Block& b) { b.lens[1][2] = 21; }, DecodeStatus::corrupt, Failure::badHeader,
     Libbz2::refuses},
    {"no_bytes_in_use", "hello", [](Block& b) { b.used.clear(); }, DecodeStatus::corrupt, Failure::badHeader,
     Libbz2::refuses},
    {"start_pointer_past_block", "hello", [](Block& b) { b.origPtr = 5; }, DecodeStatus::corrupt, Failure::badHeader,
     Libbz2::refuses},
    {"unused_code", "hello", [](Block& b) {
       // Six symbols of three bits leave code 111 unused.
       b.symbols.pop_back();
       b.rawSymbols = {{7, 3}};
     }, DecodeStatus::corrupt, Failure::badCode, Libbz2::refuses},
    {"run_longer_than_block", "hello", [](Block& b) {
       // Level 1 allows 100000 bytes a block, so the run of 262142 can't fit; at level 9 it would.
       b.level = 1;
       b.symbols.insert(b.symbols.begin(), 17, 1);  // a run of 2^18 - 2 bytes
     }, DecodeStatus::corrupt, Failure::badData, Libbz2::refuses},
    {"four_equal_then_nothing", "abcd", [](Block& b) {
       // The block "aaaa" without its count byte, as no encoder writes it.
       Block raw = encode(Bytes{'x'});
       // The block of one 'x' already has the right shape, a three-symbol alphabet and one
       // selector, so only its content is swapped. The row's own text is discarded.
       raw.used = {'a'};
       raw.symbols = {1, 0, 2};  // a run of four, end of block
       raw.origPtr = 0;
       raw.original = Bytes{'a', 'a', 'a', 'a'};
       // The CRC matches the four bytes, so the absent count is the only thing left to object to.
       raw.crc = blockCrc(raw.original);
       b = raw;
     }, DecodeStatus::corrupt, Failure::badData, Libbz2::refuses},
    {"oversubscribed_code", "hello", [](Block& b) {
       // Only two codes of one bit exist, but the six symbols of "hello" all claim one.
       for (auto& g : b.lens) g.assign(g.size(), 1);
     }, DecodeStatus::corrupt, Failure::oversubscribed, Libbz2::either},
    {"randomised", "hello", [](Block& b) { b.randomised = true; }, DecodeStatus::corrupt, Failure::randomised,
     Libbz2::either},
};

class Bunzip2Rules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(Bunzip2Rules, Apply) {
  const RuleCase& c = GetParam();
  std::string text = c.text;
  Block b = encode(Bytes(text.begin(), text.end()));
  c.bend(b);
  Bytes packed = write(b);

  base::MemoryReader r(packed);
  base::VectorWriter w;
  Failure why = Failure::none;
  // The detail entry point also reports the reason, which shows that the intended check fired and
  // not another one.
  auto res = zip::bzip2_detail::bunzip2(r, packed.size(), w, 1 << 20, &why);
  EXPECT_EQ(res.status, c.status);
  EXPECT_EQ(why, c.failure);
  if (c.status == DecodeStatus::ok) {
    EXPECT_TRUE(w.bytes == b.original);
  }

  std::vector<char> out(1 << 20);
  // Holds the buffer's capacity going in and the number of bytes written coming out.
  unsigned int outLen = static_cast<unsigned int>(out.size());
  int rc = BZ2_bzBuffToBuffDecompress(out.data(), &outLen, reinterpret_cast<char*>(packed.data()),
                                      static_cast<unsigned int>(packed.size()), 0, 0);
  if (c.libbz2 == Libbz2::accepts) {
    EXPECT_EQ(rc, BZ_OK);
    EXPECT_TRUE(Bytes(out.begin(), out.begin() + outLen) == b.original);
  } else if (c.libbz2 == Libbz2::refuses) {
    EXPECT_NE(rc, BZ_OK);
  }
}

// Row names become test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Streams, Bunzip2Rules, ::testing::ValuesIn(kRules),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
