// bzip2 decoding against libbz2 and the bzip2 tool, and the checks that guard its counts and CRCs.
#include <gtest/gtest.h>

#include <functional>

#include "archivers/core/zip/bunzip2_detail.h"
#include "codec_test_util.h"

namespace {

using namespace zip_test;
using zip::DecodeStatus;
using zip::bzip2_detail::Failure;

struct Bzip2Case {
  const char* name;
  // A function, so the large inputs are built when their test runs, not at program start.
  std::function<Bytes()> data;
  int level;
};

// The sizes are chosen against the block size of 100000 bytes per level. The 3000000 equal bytes
// shrink to under 60000 in the first run-length stage, so one level 1 block expands to thirty
// times its nominal size.
const Bzip2Case kCases[] = {
    {"one_byte", [] { return Bytes{'a'}; }, 9},
    {"level1_several_blocks", [] { return mixedData(450000, 31); }, 1},
    {"level9", [] { return mixedData(2000000, 32); }, 9},
    {"incompressible", [] { return randomData(300000, 33); }, 9},
    {"long_runs", [] { return Bytes(3000000, 'r'); }, 1},
    {"runs_of_four_and_five", [] {
       Bytes v;
       // Runs of 4, 5 and 6 give count bytes 0, 1 and 2. The letter changes at each step, so
       // neighbouring runs can't merge.
       for (int i = 0; i < 20000; ++i) v.insert(v.end(), 4 + i % 3, static_cast<std::uint8_t>('a' + i % 7));
       return v; }, 9},
    {"all_byte_values", [] { Bytes v; for (int r = 0; r < 50; ++r) for (int i = 0; i < 256; ++i) v.push_back(
       static_cast<std::uint8_t>(i)); return v; }, 9},
};

class Bunzip2Data : public ::testing::TestWithParam<Bzip2Case> {};

TEST_P(Bunzip2Data, MatchesTheOriginal) {
  const Bytes data = GetParam().data();
  Bytes packed = bzip2Compress(data, GetParam().level);
  // bzip2Compress returns an empty vector on failure; stopping here keeps that from looking like a
  // decoder error.
  ASSERT_FALSE(packed.empty());
  // The limit is exactly the output size, so the decoder must accept output that just reaches it.
  Decoded d = runBunzip2(packed, data.size());
  ASSERT_EQ(d.result.status, DecodeStatus::ok);
  EXPECT_TRUE(d.out == data);
  // This is the CRC that ZIP stores, taken over the output, and not the one inside the bzip2
  // stream.
  EXPECT_EQ(d.result.crc32, ::crc32(0, data.data(), static_cast<uInt>(data.size())));
  EXPECT_EQ(d.result.consumed, packed.size());
}

INSTANTIATE_TEST_SUITE_P(Data, Bunzip2Data, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Bunzip2, EmptyInputFromTheTool) {
  // The bzip2 tool's empty stream: a header and the end-of-stream marker, no block.
  std::string path = tempPath("empty");
  writeFile(path, {});
  // -k keeps the input and -f overwrites a leftover result, so the tool doesn't stop to ask. The
  // test needs bzip2 on the path.
  ASSERT_EQ(std::system(("bzip2 -kf9 '" + path + "'").c_str()), 0);
  Bytes packed = readFile(path + ".bz2");
  std::remove(path.c_str());
  std::remove((path + ".bz2").c_str());
  // With a limit of 0, success also shows that an empty result doesn't count as going over it.
  Decoded d = runBunzip2(packed, 0);
  EXPECT_EQ(d.result.status, DecodeStatus::ok);
  EXPECT_TRUE(d.out.empty());
}

TEST(Bunzip2, ConcatenatedStreamsAndTrailingBytes) {
  Bytes a = mixedData(120000, 34), b = mixedData(70000, 35);
  // Different levels make the decoder take the block size from the second header instead of
  // keeping the first.
  Bytes packed = bzip2Compress(a, 1), second = bzip2Compress(b, 9);
  packed.insert(packed.end(), second.begin(), second.end());
  // Taken before the trailing bytes are added, since consumed must stop at the end of the second
  // stream.
  const std::size_t streams = packed.size();
  Bytes both = a;
  both.insert(both.end(), b.begin(), b.end());
  packed.insert(packed.end(), {'P', 'K', 3, 4});  // whatever follows in an archive is not a stream

  Decoded d = runBunzip2(packed, both.size());
  ASSERT_EQ(d.result.status, DecodeStatus::ok);
  EXPECT_TRUE(d.out == both);
  EXPECT_EQ(d.result.consumed, streams);
}

// Damage at a fixed place of a small stream, each caught by its own check.
struct DamageCase {
  const char* name;
  std::function<void(Bytes&)> damage;
  DecodeStatus status;
  // Stays none for truncated input, where the status says it all.
  Failure failure;
};

// Bit offsets within a stream: "BZh9" (32), block magic (48), block CRC (32), randomised (1), origPtr (24).
void setBits(Bytes& b, std::size_t bitPos, unsigned n, std::uint32_t value) {
  for (unsigned i = 0; i < n; ++i) {
    // Bits count from the top of each byte: position 112 is mask 0x80 of byte 14, and 113 is mask
    // 0x40. Zeros are cleared as well, so the old value doesn't show through.
    std::size_t p = bitPos + i;
    std::uint8_t mask = static_cast<std::uint8_t>(0x80u >> (p & 7));
    if ((value >> (n - 1 - i)) & 1) b[p / 8] |= mask;
    else b[p / 8] &= static_cast<std::uint8_t>(~mask);
  }
}

// The offsets assume level 9 and a first block right after the header: bytes 4 to 9 are its magic,
// 10 to 13 its CRC. The two origPtr rows reach separate checks: 900010 exceeds what level 9
// allows, while 899999 passes that but lies beyond this block of about 50000 bytes.
const DamageCase kDamage[] = {
    {"bad_magic", [](Bytes& b) { b[2] = 'x'; }, DecodeStatus::corrupt, Failure::badHeader},
    {"level_zero", [](Bytes& b) { b[3] = '0'; }, DecodeStatus::corrupt, Failure::badHeader},
    {"block_crc", [](Bytes& b) { b[10] ^= 0x01; }, DecodeStatus::corrupt, Failure::badCrc},
    {"stream_crc", [](Bytes& b) { b[b.size() - 2] ^= 0x10; }, DecodeStatus::corrupt, Failure::badCrc},
    {"randomised_block", [](Bytes& b) { setBits(b, 112, 1, 1); }, DecodeStatus::corrupt, Failure::randomised},
    {"orig_ptr_past_level", [](Bytes& b) { setBits(b, 113, 24, 900010); }, DecodeStatus::corrupt, Failure::badHeader},
    {"orig_ptr_past_block", [](Bytes& b) { setBits(b, 113, 24, 899999); }, DecodeStatus::corrupt, Failure::badHeader},
    {"bad_block_magic", [](Bytes& b) { b[5] ^= 0x40; }, DecodeStatus::corrupt, Failure::badHeader},
    {"cut_in_the_middle", [](Bytes& b) { b.resize(b.size() / 2); }, DecodeStatus::truncated, Failure::none},
    {"cut_before_stream_crc", [](Bytes& b) { b.resize(b.size() - 3); }, DecodeStatus::truncated, Failure::none},
    {"nothing_after_header", [](Bytes& b) { b.resize(4); }, DecodeStatus::truncated, Failure::none},
};

class Bunzip2Damage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(Bunzip2Damage, IsCaught) {
  const Bytes data = mixedData(50000, 36);
  Bytes packed = bzip2Compress(data, 9);
  // The damage is done to the compressed bytes, and may shorten them, so packed.size() is read
  // only afterwards.
  GetParam().damage(packed);
  base::MemoryReader r(packed);
  base::VectorWriter w;
  Failure why = Failure::none;
  auto res = zip::bzip2_detail::bunzip2(r, packed.size(), w, data.size(), &why);
  EXPECT_EQ(res.status, GetParam().status);
  EXPECT_EQ(why, GetParam().failure);
  // libbz2 refuses it too.
  std::vector<char> out(data.size() + 10);
  unsigned int outLen = static_cast<unsigned int>(out.size());
  EXPECT_NE(BZ2_bzBuffToBuffDecompress(out.data(), &outLen, reinterpret_cast<char*>(packed.data()),
                                       static_cast<unsigned int>(packed.size()), 0, 0),
            BZ_OK);
}

INSTANTIATE_TEST_SUITE_P(Checks, Bunzip2Damage, ::testing::ValuesIn(kDamage),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Bunzip2, ReaderAndWriterFailuresAreReported) {
  const Bytes data = mixedData(1500000, 37);
  const Bytes packed = bzip2Compress(data, 9);
  // The decoder is told the full size but reading breaks off halfway, which must come out as
  // readFailed and not as truncated. The reader keeps a reference to packed, so packed has to
  // outlive it.
  FailingReader bad(packed, packed.size() / 2);
  base::VectorWriter w;
  EXPECT_EQ(zip::bunzip2(bad, packed.size(), w, data.size()).status, DecodeStatus::readFailed);

  // A fresh, working reader leaves the writer as the only cause of failure.
  base::MemoryReader r(packed);
  FullDiskWriter full(600000);
  auto res = zip::bunzip2(r, packed.size(), full, data.size());
  EXPECT_EQ(res.status, DecodeStatus::writeFailed);
  // The 1500000 bytes can't fit, and written may not count bytes the writer refused.
  EXPECT_LE(res.written, 600000u);
}

}  // namespace
