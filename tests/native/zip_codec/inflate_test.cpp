// Inflate against zlib (deflate) and 7z (deflate64): data made by the real compressors, hand-made
// streams for each rule, the declared-size limit, truncation and failing readers and writers.
#include <gtest/gtest.h>

#include <functional>

#include "codec_test_util.h"

namespace {

using namespace zip_test;
using zip::DecodeStatus;

// The data is a function, so a multi-megabyte input is built when its test runs and not while the
// static table is set up.
struct ZlibCase {
  const char* name;
  std::function<Bytes()> data;
  int level;
  int strategy;
};

// Random bytes hold next to no repeats of their own, so the matches a compressor finds lie one
// blockSize back. That makes blockSize the distance under test: 32768 is the farthest plain
// deflate can express, and 50000 needs deflate64.
Bytes repeatedBlock(std::size_t blockSize, int times, unsigned seed) {
  Bytes block = randomData(blockSize, seed), v;
  for (int i = 0; i < times; ++i) v.insert(v.end(), block.begin(), block.end());
  return v;
}

// Periods of 2 to 9 bytes give matches whose distance is shorter than their length, so the copy
// has to read bytes it has just written. Each period fills 5000 bytes.
Bytes shortPeriods() {
  Bytes v;
  for (unsigned period = 2; period <= 9; ++period)
    for (unsigned i = 0; i < 5000; ++i) v.push_back(static_cast<std::uint8_t>('a' + i % period));
  return v;
}

const ZlibCase kZlibCases[] = {
    {"empty", [] { return Bytes{}; }, 6, Z_DEFAULT_STRATEGY},
    {"one_byte", [] { return Bytes{'a'}; }, 6, Z_DEFAULT_STRATEGY},
    {"stored_blocks", [] { return mixedData(200000, 1); }, 0, Z_DEFAULT_STRATEGY},
    {"incompressible", [] { return randomData(150000, 2); }, 6, Z_DEFAULT_STRATEGY},
    {"fixed_huffman", [] { return mixedData(300000, 3); }, 6, Z_FIXED},
    {"huffman_only", [] { return mixedData(300000, 4); }, 6, Z_HUFFMAN_ONLY},
    {"level1", [] { return mixedData(3000000, 5); }, 1, Z_DEFAULT_STRATEGY},
    {"level6", [] { return mixedData(3000000, 6); }, 6, Z_DEFAULT_STRATEGY},
    {"level9_several_flushes", [] { return mixedData(6000000, 7); }, 9, Z_DEFAULT_STRATEGY},
    {"long_runs", [] { return Bytes(3000000, 'x'); }, 9, Z_DEFAULT_STRATEGY},
    {"rle", [] { return mixedData(500000, 8); }, 6, Z_RLE},
    {"window_edge_distance", [] { return repeatedBlock(32768, 4, 9); }, 9, Z_DEFAULT_STRATEGY},
    {"short_periods", shortPeriods, 9, Z_DEFAULT_STRATEGY},
};

class InflateZlib : public ::testing::TestWithParam<ZlibCase> {};

TEST_P(InflateZlib, MatchesTheOriginalCrcAndLength) {
  const Bytes data = GetParam().data();
  Bytes packed = zlibDeflate(data, GetParam().level, GetParam().strategy);
  ASSERT_FALSE(packed.empty());
  // Taken before the extra bytes go on: consumed must stop at the end of the deflate stream,
  // although the decoder is told that the input is four bytes longer.
  const std::size_t packedSize = packed.size();
  packed.insert(packed.end(), {0xDE, 0xAD, 0xBE, 0xEF});  // what follows in the archive is not ours

  Decoded d = runInflate(packed, data.size(), false);
  ASSERT_EQ(d.result.status, DecodeStatus::ok);
  EXPECT_TRUE(d.out == data);
  EXPECT_EQ(d.result.written, data.size());
  EXPECT_EQ(d.result.crc32, ::crc32(0, data.data(), static_cast<uInt>(data.size())));
  EXPECT_EQ(d.result.consumed, packedSize);
}

INSTANTIATE_TEST_SUITE_P(Data, InflateZlib, ::testing::ValuesIn(kZlibCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- deflate64, from the 7z tool ---------------------------------------------------------------

struct SevenZipCase {
  const char* name;
  std::function<Bytes()> data;
  // Set only where the plain decoder is certain to fail on the data; the test does not check the
  // opposite for the other cases.
  bool needsDeflate64;  // uses a distance or length plain deflate does not have
};

const SevenZipCase kSevenZipCases[] = {
    {"mixed", [] { return mixedData(1500000, 11); }, false},
    {"far_distances", [] { return repeatedBlock(50000, 5, 12); }, true},
    {"long_runs", [] { return Bytes(2000000, 'z'); }, false},
    {"small", [] { return mixedData(400, 13); }, false},
};

class InflateDeflate64 : public ::testing::TestWithParam<SevenZipCase> {};

TEST_P(InflateDeflate64, RoundTripsDataFrom7z) {
  const Bytes data = GetParam().data();
  RawEntry entry;
  ASSERT_TRUE(sevenZipEntry(data, "Deflate64", GetParam().name, entry));
  // 9 is the ZIP method number of Deflate64. Without this check, an entry packed with another
  // method would make the rest of the test meaningless.
  ASSERT_EQ(entry.method, 9u);
  Decoded d = runInflate(entry.data, data.size(), true);
  ASSERT_EQ(d.result.status, DecodeStatus::ok);
  EXPECT_TRUE(d.out == data);
  EXPECT_EQ(d.result.crc32, entry.crc);
  EXPECT_EQ(d.result.consumed, entry.data.size());
  // The plain decoder may stop with an error or finish with other bytes, and either is accepted.
  // Only a correct result is ruled out, as it would mean the data never exercised deflate64.
  if (GetParam().needsDeflate64) {
    Decoded plain = runInflate(entry.data, data.size(), false);
    EXPECT_FALSE(plain.result.status == DecodeStatus::ok && plain.out == data);
  }
}

INSTANTIATE_TEST_SUITE_P(Data, InflateDeflate64, ::testing::ValuesIn(kSevenZipCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- hand-made streams, one rule each ---------------------------------------------------------

struct StreamCase {
  const char* name;
  std::function<Bytes()> make;
  bool deflate64;
  DecodeStatus expected;
  Bytes output;  // when ok
};

// Writes the final-block bit, block type 1 (fixed codes), the body and then symbol 256, the end of
// block. The body therefore adds only literals and matches.
Bytes fixedBlock(std::function<void(BitWriter&)> body) {
  BitWriter w;
  w.bits(1, 1);
  w.bits(1, 2);
  body(w);
  fixedLiteral(w, 256);
  return w.bytes;
}

// Puts a non-final stored block ahead of the fixed one, a cheap way to give far matches enough
// history to reach into. storedSize must fit the 16-bit length field, so 65535 is the most it can
// be.
Bytes storedThenFixed(std::size_t storedSize, std::function<void(BitWriter&)> body) {
  BitWriter w;
  w.bits(0, 1);
  w.bits(0, 2);
  // The length fields of a stored block start on a byte boundary, so the rest of the header byte
  // is skipped.
  w.align();
  w.bits(static_cast<std::uint32_t>(storedSize), 16);
  // The second field is the one's complement of the length: 40000 is 0x9C40, so 0x63BF follows. A
  // decoder rejects the block when the two disagree.
  w.bits(static_cast<std::uint32_t>(~storedSize & 0xFFFF), 16);
  for (std::size_t i = 0; i < storedSize; ++i) w.bits(static_cast<std::uint32_t>('a' + i % 26), 8);
  w.bits(1, 1);
  w.bits(1, 2);
  body(w);
  fixedLiteral(w, 256);
  return w.bytes;
}

// Repeats the payload pattern of storedThenFixed, so expected outputs can be built from it. The
// two have to change together.
Bytes letters(std::size_t n) {
  Bytes v;
  for (std::size_t i = 0; i < n; ++i) v.push_back(static_cast<std::uint8_t>('a' + i % 26));
  return v;
}

// A dynamic block with the given code lengths, then `body`, then end of block.
Bytes dynamicBlock(std::vector<std::uint8_t> lit, std::vector<std::uint8_t> dist,
                   std::function<void(BitWriter&, DynamicBlock&)> body) {
  BitWriter w;
  DynamicBlock b{std::move(lit), std::move(dist), {}, {}};
  b.writeHeader(w, true);
  body(w, b);
  // A table without a code for symbol 256 has nothing to write here; the no_end_of_block_code case
  // depends on this being skipped.
  if (b.lit[256]) b.literal(w, 256);
  return w.bytes;
}

// n must be at least 257, because slot 256 is written whatever n is.
std::vector<std::uint8_t> flatLiterals(std::size_t n = 257) {
  // 256 literals of 9 bits minus room for the rest: simplest complete code over 288 slots.
  std::vector<std::uint8_t> lens(n, 0);
  for (std::size_t i = 0; i < 256 && i < n; ++i) lens[i] = 9;
  // 256 * 2^-9 = 1/2; the other half: end of block and length codes.
  lens[256] = 2;
  // Both shapes fill the code space exactly. With 258 slots, symbols 256 and 257 take 1/4 each;
  // with 257 slots, end of block takes the whole remaining 1/2 with a one-bit code.
  if (n > 257) lens[257] = 2;
  else lens[256] = 1;
  return lens;
}

// Raw header of a dynamic block whose code-length stage is given as (symbol, extra, extra bits).
Bytes dynamicHeader(unsigned nlit, unsigned ndist, const std::vector<std::uint8_t>& clens,
                    const std::vector<std::array<unsigned, 3>>& symbols) {
  // Deflate sends the code-length code's lengths in this fixed order, while clens is indexed by
  // symbol.
  static const unsigned order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  BitWriter w;
  w.bits(1, 1);
  w.bits(2, 2);
  // The counts are stored less their minimum, so 5 bits can carry values the format forbids: 287
  // literal codes are written as 30, though 286 is the limit, and 31 distance codes also as 30,
  // though 30 is the limit.
  w.bits(nlit - 257, 5);
  w.bits(ndist - 1, 5);
  // All 19 lengths are sent, zeros included, so the count field is 15.
  w.bits(19 - 4, 4);
  for (unsigned i = 0; i < 19; ++i) w.bits(clens[order[i]], 3);
  auto codes = canonicalCodes(clens);
  for (auto& s : symbols) {
    w.code(codes[s[0]], clens[s[0]]);
    w.bits(s[1], s[2]);
  }
  // Zero bytes follow so that the decoder meets the broken rule before it runs out of input;
  // otherwise a case could end as truncated instead of corrupt.
  for (int i = 0; i < 8; ++i) w.bits(0, 8);
  return w.bytes;
}

// Sixteen codes of 4 bits fill the code space exactly. A case that needs symbol 16 or 18 gives it
// a length of 4 and clears symbol 15, which keeps the code complete and leaves one fault to find.
std::vector<std::uint8_t> fourBitCodeLengths() {
  std::vector<std::uint8_t> c(19, 0);
  for (int i = 0; i < 16; ++i) c[i] = 4;
  return c;
}

const StreamCase kStreamCases[] = {
    {"fixed_literal", [] { return fixedBlock([](BitWriter& w) { fixedLiteral(w, 'a'); }); }, false,
     DecodeStatus::ok, Bytes{'a'}},
    {"reserved_block_type", [] { BitWriter w; w.bits(7, 3); w.bits(0, 16); return w.bytes; }, false,
     DecodeStatus::corrupt, {}},
    {"stored_length_check", [] { BitWriter w; w.bits(1, 3); w.align(); w.bits(3, 16); w.bits(0, 16);
                                  // A length of 3 calls for the complement 0xFFFC, but 0 was
                                  // written. The three payload bytes are present, so the mismatch
                                  // is the only fault.
                                  w.bits(0x616161, 24); return w.bytes; }, false, DecodeStatus::corrupt, {}},
    {"stored_empty_then_fixed", [] { return storedThenFixed(0, [](BitWriter& w) { fixedLiteral(w, 'q'); }); },
     false, DecodeStatus::ok, Bytes{'q'}},
    {"distance_before_start", [] { return fixedBlock([](BitWriter& w) {
       // Distance code 1 means 2 bytes back, and only one byte has been produced.
       fixedLiteral(w, 'a'); fixedLiteral(w, 257); fixedDistance(w, 1); }); }, false, DecodeStatus::corrupt, {}},
    {"distance_to_first_byte", [] { return fixedBlock([](BitWriter& w) {
       // With two bytes out, the same match reaches exactly the first one. Its length of 3 exceeds
       // its distance of 2, so it copies a, b and then the a it has just written.
       fixedLiteral(w, 'a'); fixedLiteral(w, 'b'); fixedLiteral(w, 257); fixedDistance(w, 1); }); }, false,
     DecodeStatus::ok, Bytes{'a', 'b', 'a', 'b', 'a'}},
    {"length_code_286", [] { return fixedBlock([](BitWriter& w) { fixedLiteral(w, 'a'); fixedLiteral(w, 286); }); },
     false, DecodeStatus::corrupt, {}},
    {"distance_code_30_in_deflate", [] { return storedThenFixed(40000, [](BitWriter& w) {
       // The 40000 stored bytes give enough history for the distance, so the refusal must come
       // from the code itself: plain deflate ends at distance code 29.
       fixedLiteral(w, 257); fixedDistance(w, 30); w.bits(0, 14); }); }, false, DecodeStatus::corrupt, {}},
    {"distance_code_30_in_deflate64", [] { return storedThenFixed(40000, [](BitWriter& w) {
       // In deflate64, code 30 starts at 32769 and takes 14 extra bits. With those at 0, the three
       // bytes come from 32769 back, one past plain deflate's reach.
       fixedLiteral(w, 257); fixedDistance(w, 30); w.bits(0, 14); }); }, true, DecodeStatus::ok,
     [] { Bytes v = letters(40000); for (int i = 0; i < 3; ++i) v.push_back(v[v.size() - 32769]); return v; }()},
    {"distance_65536_in_deflate64", [] { return storedThenFixed(65535, [](BitWriter& w) {
       // Code 31 starts at 49153, and 49153 + 16383 = 65536, the farthest distance there is. The
       // 65535 stored bytes and the z make exactly 65536, so the match of 4 starts at the very
       // first byte.
       fixedLiteral(w, 'z'); fixedLiteral(w, 258); fixedDistance(w, 31); w.bits(16383, 14); }); }, true,
     DecodeStatus::ok, [] { Bytes v = letters(65535); v.push_back('z');
       for (int i = 0; i < 4; ++i) { v.push_back(v[v.size() - 65536]); } return v; }()},
    {"length_285_in_deflate64", [] { return fixedBlock([](BitWriter& w) {
       // Here code 285 is a base of 3 plus 16 extra bits, not the fixed 258 of plain deflate: 3 +
       // 60000 copies after one literal make 60004 bytes.
       fixedLiteral(w, 'a'); fixedLiteral(w, 285); w.bits(60000, 16); fixedDistance(w, 0); }); }, true,
     DecodeStatus::ok, Bytes(60004, 'a')},
    {"too_many_literal_codes", [] { return dynamicHeader(287, 1, fourBitCodeLengths(), {}); }, false,
     DecodeStatus::corrupt, {}},
    {"too_many_distance_codes", [] { return dynamicHeader(257, 31, fourBitCodeLengths(), {}); }, false,
     DecodeStatus::corrupt, {}},
    {"code_length_code_oversubscribed", [] { std::vector<std::uint8_t> c(19, 0); c[0] = c[1] = c[2] = 1;
       // Three one-bit codes claim 3/2 of the code space.
       return dynamicHeader(257, 1, c, {}); }, false, DecodeStatus::corrupt, {}},
    {"code_length_code_incomplete", [] { std::vector<std::uint8_t> c(19, 0); c[18] = 1; c[1] = 2;
       // 1/2 + 1/4 leaves a quarter of the code space without a symbol.
       return dynamicHeader(257, 1, c, {{18, 127, 7}, {18, 127, 7}}); }, false, DecodeStatus::corrupt, {}},
    {"repeat_without_previous", [] { auto c = fourBitCodeLengths(); c[16] = 4; c[15] = 0;
       // Symbol 16 repeats the previous length, and as the first symbol it has none to repeat.
       return dynamicHeader(257, 1, c, {{16, 0, 2}}); }, false, DecodeStatus::corrupt, {}},
    {"repeat_past_the_end", [] { auto c = fourBitCodeLengths(); c[18] = 4; c[15] = 0;
       // Symbol 18 with extra value 127 stands for 138 zeros. The header announces 257 + 1 = 258
       // lengths, so the second one, reaching 276, already runs past the end.
       return dynamicHeader(257, 1, c, {{18, 127, 7}, {18, 127, 7}, {18, 127, 7}}); }, false,
     DecodeStatus::corrupt, {}},
    {"no_end_of_block_code", [] { auto lit = flatLiterals(258); lit[256] = 0; lit[257] = 1;
       // Symbol 257 takes the half that end of block gave up, so the code is complete and the
       // missing symbol 256 is the only fault.
       return dynamicBlock(lit, {1}, [](BitWriter&, DynamicBlock&) {}); }, false, DecodeStatus::corrupt, {}},
    {"literal_code_oversubscribed", [] { auto lit = flatLiterals(258); lit[0] = 1;
       // Shortening symbol 0 from 9 bits to 1 adds almost half to a code space that was already
       // full.
       return dynamicBlock(lit, {1}, [](BitWriter&, DynamicBlock&) {}); }, false, DecodeStatus::corrupt, {}},
    {"literal_code_incomplete", [] { auto lit = flatLiterals(258); lit[257] = 0;
       // Without symbol 257 the lengths add up to 1/2 + 1/4, short of a full code.
       return dynamicBlock(lit, {1}, [](BitWriter&, DynamicBlock&) {}); }, false, DecodeStatus::corrupt, {}},
    {"lone_end_of_block_code", [] { std::vector<std::uint8_t> lit(257, 0); lit[256] = 1;
       // A single one-bit code is incomplete too, but it is accepted; the block holds only its end
       // and gives no output.
       return dynamicBlock(lit, {0}, [](BitWriter&, DynamicBlock&) {}); }, false, DecodeStatus::ok, {}},
    {"unused_half_of_lone_code", [] { std::vector<std::uint8_t> lit(257, 0); lit[256] = 1;
       // The lone code is the bit 0, so a 1 matches no symbol.
       return dynamicBlock(lit, {0}, [](BitWriter& w, DynamicBlock&) { w.bits(1, 1); }); }, false,
     DecodeStatus::corrupt, {}},
    {"no_distance_codes_literals_only", [] { return dynamicBlock(flatLiterals(), {0}, [](BitWriter& w, DynamicBlock& b) {
       b.literal(w, 'o'); b.literal(w, 'k'); }); }, false, DecodeStatus::ok, Bytes{'o', 'k'}},
    {"match_without_distance_codes", [] { return dynamicBlock(flatLiterals(258), {0}, [](BitWriter& w, DynamicBlock& b) {
       // Symbol 257 decodes as a match of length 3, but the table has no distance code that could
       // complete it.
       b.literal(w, 'o'); b.literal(w, 257); w.bits(0, 1); }); }, false, DecodeStatus::corrupt, {}},
    {"lone_distance_code", [] { std::vector<std::uint8_t> dist(2, 0); dist[1] = 1;
       // The only distance code is symbol 1, 2 bytes back, in one bit. As with the literals, a
       // lone code is allowed.
       return dynamicBlock(flatLiterals(258), dist, [](BitWriter& w, DynamicBlock& b) {
         b.literal(w, 'o'); b.literal(w, 'k'); b.literal(w, 257); b.distance(w, 1); }); }, false,
     DecodeStatus::ok, Bytes{'o', 'k', 'o', 'k', 'o'}},
    {"empty_input", [] { return Bytes{}; }, false, DecodeStatus::truncated, {}},
};

class InflateStreams : public ::testing::TestWithParam<StreamCase> {};

TEST_P(InflateStreams, FollowsEachRule) {
  const StreamCase& c = GetParam();
  const Bytes in = c.make();
  // The limit of 1 MiB is far above the largest expected output, 65540 bytes, so the size ceiling
  // cannot decide any of these cases.
  Decoded d = runInflate(in, 1 << 20, c.deflate64);
  EXPECT_EQ(d.result.status, c.expected);
  if (c.expected == DecodeStatus::ok) {
    EXPECT_TRUE(d.out == c.output) << d.out.size();
  }
  if (!c.deflate64) {
    // zlib is the judge of plain deflate: same verdict, same bytes.
    ZlibResult z = zlibInflate(in, 1 << 20);
    // Only acceptance is compared: corrupt and truncated both count as a refusal by zlib.
    EXPECT_EQ(z.accepted, d.result.status == DecodeStatus::ok);
    if (z.accepted) {
      EXPECT_TRUE(z.out == d.out);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rules, InflateStreams, ::testing::ValuesIn(kStreamCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- limits, truncation, failing streams --------------------------------------------------------

TEST(Inflate, EveryPrefixIsTruncatedNeverOk) {
  const Bytes data = mixedData(400000, 21);
  const Bytes packed = zlibDeflate(data, 6);
  // The step gives at most 37 cuts spread over the stream, starting with an empty prefix.
  for (std::size_t cut = 0; cut < packed.size(); cut += 1 + packed.size() / 37) {
    Bytes prefix(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(cut));
    Decoded d = runInflate(prefix, data.size(), false);
    EXPECT_EQ(d.result.status, DecodeStatus::truncated) << cut;
    // What was written before the cut must already be right. The limit passed above keeps the
    // output no longer than data, so the comparison stays in range.
    EXPECT_TRUE(std::equal(d.out.begin(), d.out.end(), data.begin())) << cut;
  }
  // The steps above can miss the last byte, which holds the tail of the final block.
  Bytes lastByteMissing(packed.begin(), packed.end() - 1);
  EXPECT_EQ(runInflate(lastByteMissing, data.size(), false).result.status, DecodeStatus::truncated);
}

TEST(Inflate, PackedSizeBoundsTheReading) {
  const Bytes data = mixedData(100000, 22);
  const Bytes packed = zlibDeflate(data, 6);
  base::MemoryReader r(packed);
  base::VectorWriter w;
  auto res = zip::inflate(r, packed.size() - 10, w, data.size(), false);
  EXPECT_EQ(res.status, DecodeStatus::truncated);
  // The reader holds the whole stream, so only the packed size can stop the decoder. It must use
  // up exactly that much and leave the bytes after it unread.
  EXPECT_EQ(r.position(), packed.size() - 10);
}

TEST(Inflate, ReaderAndWriterFailuresAreReported) {
  const Bytes data = mixedData(3000000, 23);
  const Bytes packed = zlibDeflate(data, 6);
  FailingReader bad(packed, packed.size() / 2);
  base::VectorWriter w;
  EXPECT_EQ(zip::inflate(bad, packed.size(), w, data.size(), false).status, DecodeStatus::readFailed);

  base::MemoryReader r(packed);
  FullDiskWriter full(1000000);
  auto res = zip::inflate(r, packed.size(), full, data.size(), false);
  EXPECT_EQ(res.status, DecodeStatus::writeFailed);
  // Bytes the writer refused must not be counted as written.
  EXPECT_LE(res.written, 1000000u);
}

// A stream generated on the fly: one fixed block of 258-byte matches at distance 1, more than 4 GiB.
class RunsReader : public base::ByteReader {
 public:
  // periods must be at least 1, because read compares the count after sending a period.
  explicit RunsReader(std::uint64_t periods) : periods_(periods) {
    BitWriter w;
    w.bits(1, 1);
    w.bits(1, 2);
    fixedLiteral(w, 'x');
    // One match completes the prefix and eight form the period. Each takes 8 + 5 = 13 bits, so
    // eight end on a byte boundary (104 bits) and the 13 bytes can be repeated as they are.
    for (int i = 0; i < 9; ++i) {
      fixedLiteral(w, 285);
      fixedDistance(w, 0);
    }
    // 3 + 8 + 13 bits make the first three bytes; the next 13 bytes are one period of eight matches.
    prefix_.assign(w.bytes.begin(), w.bytes.begin() + 3);
    period_.assign(w.bytes.begin() + 3, w.bytes.begin() + 16);
  }
  // Goes through prefix, periods, one closing byte and end of data, and may change stage within a
  // call, so the stream is the same for any buffer size. After the end it returns 0.
  std::size_t read(std::uint8_t* dst, std::size_t n) override {
    std::size_t done = 0;
    while (done < n) {
      if (stage_ == 0) {
        dst[done++] = prefix_[pos_++];
        if (pos_ == prefix_.size()) stage_ = 1, pos_ = 0;
      } else if (stage_ == 1) {
        dst[done++] = period_[pos_++];
        if (pos_ == period_.size()) {
          pos_ = 0;
          if (++emitted_ == periods_) stage_ = 2;
        }
      } else if (stage_ == 2) {
        dst[done++] = 0;  // end of block, padding
        stage_ = 3;
      } else {
        break;
      }
    }
    return done;
  }

 private:
  std::uint64_t periods_, emitted_ = 0;
  Bytes prefix_, period_;
  int stage_ = 0;
  std::size_t pos_ = 0;
};

// Keeps a running CRC and a count instead of the bytes, since the output would not reasonably fit
// in memory.
class CrcWriter : public base::ByteWriter {
 public:
  bool write(const std::uint8_t* p, std::size_t n) override {
    // crc32_z takes a size_t length, so n needs no narrowing to uInt.
    crc = ::crc32_z(crc, p, n);
    total += n;
    return true;
  }
  uLong crc = 0;
  std::uint64_t total = 0;
};

TEST(Inflate, StreamsPastFourGigabytes) {
  const std::uint64_t periods = 2100000;  // 1 + 258 * (1 + 8 * periods) bytes out
  // 1 + 258 * 16800001 = 4334400259, just above 2^32 = 4294967296, so a 32-bit counter would wrap.
  const std::uint64_t expected = 1 + 258 * (1 + 8 * periods);
  ASSERT_GT(expected, std::uint64_t{1} << 32);
  RunsReader r(periods);
  CrcWriter w;
  // The packed size sets no real bound here; the decoder has to stop at the end of the final block
  // by itself.
  auto res = zip::inflate(r, ~std::uint64_t{0}, w, expected, false);
  ASSERT_EQ(res.status, DecodeStatus::ok);
  EXPECT_EQ(res.written, expected);
  EXPECT_EQ(w.total, expected);
  EXPECT_EQ(res.crc32, w.crc);
  EXPECT_EQ(res.consumed, 3 + 13 * periods + 1);
}

}  // namespace
