// Hand-built streams: the table rules every -lh5-/-lh6-/-lh7- block must follow, and the
// ring layouts of the older LZSS methods.
#include <gtest/gtest.h>

#include <string>

#include "archivers/core/lzh/codec.h"
#include "test_support.h"

namespace {

using lzhtest::Bytes;

// MSB-first bit builder for streams written by hand.
class Bits {
 public:
  Bits& put(unsigned value, int n) {
    for (int k = n - 1; k >= 0; --k) bits_.push_back((value >> k) & 1);
    return *this;
  }
  // A table length in the 3-bit/unary form.
  Bits& length(int len) {
    if (len < 7) return put(static_cast<unsigned>(len), 3);
    put(7, 3);
    for (int k = 7; k < len; ++k) put(1, 1);
    return put(0, 1);
  }
  Bytes bytes() const {
    Bytes b((bits_.size() + 7) / 8 + 8, 0);  // trailing zeros stand in for more data
    for (std::size_t i = 0; i < bits_.size(); ++i)
      if (bits_[i]) b[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
    return b;
  }

 private:
  std::vector<int> bits_;
};

lzh::CodecStatus decodeBytes(lzh::Method m, const Bytes& packed, std::uint64_t size, Bytes* out = nullptr) {
  base::MemoryReader in(packed);
  base::VectorWriter w;
  std::uint16_t crc = 0;
  lzh::CodecStatus s = lzh::decode(m, in, packed.size(), size, w, &crc);
  EXPECT_LE(w.bytes.size(), size);
  EXPECT_EQ(crc, lzh::crc16(0, w.bytes.data(), w.bytes.size()));
  if (out) *out = w.bytes;
  return s;
}

// A block whose temporary table is the single symbol 3 (char length 1), two chars (bytes 0
// and 1) and one position code: the smallest well-formed -lh7- block.
Bits charTables(int blockSize) {
  Bits b;
  b.put(static_cast<unsigned>(blockSize), 16);
  b.put(0, 5).put(3, 5);  // temp: single symbol 3
  b.put(2, 9);            // chars 0 and 1, length 1 each (0 bits per length)
  return b;
}
Bits goodTables(int blockSize) {
  return charTables(blockSize).put(0, 5).put(0, 5);  // positions: single symbol 0
}

TEST(HandBuiltStreams, SmallestBlockDecodes) {
  Bits b = goodTables(3);
  b.put(0b101, 3);  // bytes 1, 0, 1
  Bytes out;
  ASSERT_EQ(lzh::CodecStatus::ok, decodeBytes(lzh::Method::lh7, b.bytes(), 3, &out));
  EXPECT_EQ((Bytes{1, 0, 1}), out);
}

struct CorruptCase {
  const char* name;
  Bits (*build)();
};

const CorruptCase kCorrupt[] = {
    {"temp_count_past_19", [] { return Bits().put(1, 16).put(20, 5); }},
    {"temp_single_symbol_past_18", [] { return Bits().put(1, 16).put(0, 5).put(19, 5); }},
    {"length_past_16", [] { return Bits().put(1, 16).put(2, 5).length(17).length(1); }},
    {"temp_code_incomplete", [] { return Bits().put(1, 16).put(2, 5).length(1).length(2); }},
    {"temp_code_oversubscribed", [] { return Bits().put(1, 16).put(3, 5).length(1).length(1).length(1).put(0, 2); }},
    {"char_count_past_510", [] { return Bits().put(1, 16).put(0, 5).put(3, 5).put(511, 9); }},
    {"char_single_symbol_past_509", [] { return Bits().put(1, 16).put(0, 5).put(0, 5).put(0, 9).put(510, 9); }},
    {"char_code_incomplete", [] { return Bits().put(1, 16).put(0, 5).put(4, 5).put(3, 9); }},
    // Temp symbols 2 (long zero run, code 0) and 3 (length 1, code 1): a run of 531 zeros in
    // a table of 2 stops at the table's end and leaves no code at all.
    {"zero_run_past_count", [] {
       return Bits().put(1, 16).put(4, 5).length(0).length(0).length(1).put(0, 2).length(1).put(2, 9).put(0, 1).put(511, 9);
     }},
    {"position_count_past_17", [] { return charTables(1).put(18, 5); }},
    {"position_single_past_16", [] { return charTables(1).put(0, 5).put(17, 5); }},
    {"position_code_incomplete", [] { return charTables(1).put(3, 5).length(1).length(2).length(0); }},
};

class CorruptStreams : public ::testing::TestWithParam<CorruptCase> {};

TEST_P(CorruptStreams, AreRejected) {
  Bytes packed = GetParam().build().bytes();
  EXPECT_EQ(lzh::CodecStatus::corrupt, decodeBytes(lzh::Method::lh7, packed, 100));
}

INSTANTIATE_TEST_SUITE_P(Tables, CorruptStreams, ::testing::ValuesIn(kCorrupt),
                         [](const ::testing::TestParamInfo<CorruptCase>& i) { return std::string(i.param.name); });

TEST(HandBuiltStreams, EndlessEmptyBlocksEndAsTruncated) {
  // Block size 0 with single-symbol tables, over and over: no output, so the decoder must
  // notice the data has ended rather than spin.
  Bytes zeros(64, 0);
  EXPECT_EQ(lzh::CodecStatus::truncated, decodeBytes(lzh::Method::lh5, zeros, 1000));
}

TEST(HandBuiltStreams, DistanceBeforeTheStartReadsSpaces) {
  // A match reaching before the first byte copies the window's initial spaces.
  Bits b;
  b.put(1, 16).put(0, 5).put(0, 5).put(0, 9).put(256, 9).put(0, 5).put(0, 5);  // one symbol: match of 3 at distance 1
  Bytes out;
  ASSERT_EQ(lzh::CodecStatus::ok, decodeBytes(lzh::Method::lh5, b.bytes(), 3, &out));
  EXPECT_EQ(Bytes(3, ' '), out);
}

// A -lh7- member of 256 bytes made of one match at distance 65536: every byte comes from the
// window's initial fill, as far before the member's first byte as a match can reach.
Bytes farBackStream() {
  Bits b;
  b.put(1, 16).put(0, 5).put(0, 5).put(0, 9).put(509, 9).put(0, 5).put(16, 5);  // match of 256, position code 16
  b.put(0x7FFF, 15);  // distance (1 << 15 | 0x7FFF) + 1
  return b.bytes();
}

struct Packed {
  lzh::Method method;
  Bytes bytes;
  std::uint64_t packedSize;
  std::uint64_t originalSize;
};

Packed encoded(lzh::Method m, const Bytes& data) {
  base::MemoryReader in(data);
  base::VectorWriter out;
  EXPECT_EQ(lzh::CodecStatus::ok, lzh::encode(m, lzh::Effort::fast, in, out).status);
  return {m, out.bytes, out.bytes.size(), data.size()};
}

struct Decoded {
  lzh::CodecStatus status;
  Bytes bytes;
  std::uint16_t crc;
};

Decoded decodeWith(const Packed& p, lzh::DecoderState* state) {
  base::MemoryReader in(p.bytes);
  base::VectorWriter w;
  std::uint16_t crc = 0;
  lzh::CodecStatus s = lzh::decode(p.method, in, p.packedSize, p.originalSize, w, &crc, state);
  return {s, w.bytes, crc};
}

TEST(DecoderState, ManyMembersThroughOneStateDecodeAsWithFreshMemory) {
  // Large members slide their own bytes into the history and leave it so, on success and
  // on failure alike; a member after them that reaches before its start must still see
  // the initial fill.
  Bytes farBack = farBackStream();
  Bytes nearBack = Bits().put(1, 16).put(0, 5).put(0, 5).put(0, 9).put(256, 9).put(0, 5).put(0, 5).bytes();
  Packed big = encoded(lzh::Method::lh7, lzhtest::textBytes(700 * 1024, 1));
  Packed cut = big;
  cut.packedSize /= 2;
  const std::vector<Packed> members = {
      big,
      {lzh::Method::lh7, farBack, farBack.size(), 256},
      {lzh::Method::lh5, nearBack, nearBack.size(), 3},
      encoded(lzh::Method::lh5, lzhtest::textBytes(3000, 2)),
      cut,
      {lzh::Method::lh7, farBack, farBack.size(), 256},
      {lzh::Method::lh7, Bits().put(1, 16).put(0, 5).put(4, 5).put(3, 9).bytes(), 20, 100},  // broken table
      encoded(lzh::Method::lh6, lzhtest::binaryBytes(300 * 1024, 3)),
      {lzh::Method::lh7, farBack, farBack.size(), 256},
  };
  lzh::DecoderState state;
  for (std::size_t i = 0; i < members.size(); ++i) {
    Decoded fresh = decodeWith(members[i], nullptr);
    Decoded reused = decodeWith(members[i], &state);
    EXPECT_EQ(fresh.status, reused.status) << i;
    EXPECT_EQ(fresh.crc, reused.crc) << i;
    EXPECT_TRUE(fresh.bytes == reused.bytes) << i;
  }
  EXPECT_EQ(Bytes(256, ' '), decodeWith(members[5], &state).bytes);
  EXPECT_EQ(lzh::CodecStatus::truncated, decodeWith(cut, &state).status);
  EXPECT_EQ(lzh::CodecStatus::corrupt, decodeWith(members[6], &state).status);
}

struct LegacyCase {
  const char* name;
  lzh::Method method;
  Bytes packed;
  std::string expected;
};

Bytes lzsStream() {
  // 'A', 'B', then 7 bytes from ring position 2031 (where writing started): an overlapping
  // copy; then 3 bytes from position 0 (initial spaces); then 'C'.
  return Bits().put(1, 1).put('A', 8).put(1, 1).put('B', 8).put(0, 1).put(2031, 11).put(5, 4)
      .put(0, 1).put(0, 11).put(1, 4).put(1, 1).put('C', 8).bytes();
}

const LegacyCase kLegacy[] = {
    {"lzs", lzh::Method::lzs, lzsStream(), "ABABABABA   C"},
    // Flags 0b1011 (low bit first): 'x', 'y', a match from 0xFEE (where writing started) of
    // 4 + 3 bytes, then 'z'.
    {"lz5_overlapping_copy", lzh::Method::lz5, {0x0B, 'x', 'y', 0xEE, 0xF4, 'z'}, "xyxyxyxyxz"},
    // The ring's initial pattern: 13 copies of each byte value, then ascending values.
    {"lz5_initial_pattern", lzh::Method::lz5, {0x00, 0x4D, 0x30, 0x00, 0xD1}, std::string("AAA\x00\x01\x02\x03", 7)},
};

class LegacyStreams : public ::testing::TestWithParam<LegacyCase> {};

TEST_P(LegacyStreams, Decode) {
  const LegacyCase& c = GetParam();
  Bytes out;
  ASSERT_EQ(lzh::CodecStatus::ok, decodeBytes(c.method, c.packed, c.expected.size(), &out));
  EXPECT_EQ(std::string(out.begin(), out.end()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Lzss, LegacyStreams, ::testing::ValuesIn(kLegacy),
                         [](const ::testing::TestParamInfo<LegacyCase>& i) { return std::string(i.param.name); });

TEST(LegacyStreams, CutShortIsTruncated) {
  for (lzh::Method m : {lzh::Method::lzs, lzh::Method::lz5, lzh::Method::lh1}) {
    Bytes two = {0xFF, 0xFF};
    EXPECT_EQ(lzh::CodecStatus::truncated, decodeBytes(m, two, 5000)) << lzh::methodId(m);
  }
}

TEST(Directories, CarryNoData) {
  EXPECT_EQ(lzh::CodecStatus::ok, decodeBytes(lzh::Method::lhd, {}, 0));
  EXPECT_EQ(lzh::CodecStatus::corrupt, decodeBytes(lzh::Method::lhd, {1}, 1));
  EXPECT_EQ(lzh::CodecStatus::unsupported, decodeBytes(lzh::Method::unknown, {1}, 1));
}

}  // namespace
