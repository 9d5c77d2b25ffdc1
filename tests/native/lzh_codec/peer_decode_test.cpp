// Streams written by jlha, at each of its methods and header levels, decode byte for byte
// with the CRC the archive recorded.
#include <gtest/gtest.h>

#include "archivers/core/lzh/codec.h"
#include "test_support.h"

namespace {

using lzhtest::Bytes;

struct PeerCase {
  const char* name;
  const char* options;  // jlha's command letters: header level, then method
  const char* method;
  Bytes (*make)();
};

Bytes text300k() { return lzhtest::textBytes(300000, 7); }
Bytes binary200k() { return lzhtest::binaryBytes(200000, 8); }
Bytes random40k() { return lzhtest::randomBytes(40000, 9); }
Bytes oneByte() { return Bytes{'x'}; }
Bytes longRun() { return Bytes(150000, 'a'); }

class JlhaStreams : public ::testing::TestWithParam<PeerCase> {};

TEST_P(JlhaStreams, DecodeByteForByte) {
  const PeerCase& c = GetParam();
  std::string dir = lzhtest::tempDir();
  Bytes input = c.make();
  lzhtest::writeFile(dir + "/in.bin", input);
  ASSERT_EQ(0, lzhtest::run("cd " + dir + " && jlha " + std::string(c.options) + " a.lzh in.bin >/dev/null 2>&1"));
  lzhtest::Member m;
  ASSERT_TRUE(lzhtest::firstMember(lzhtest::readFile(dir + "/a.lzh"), &m));
  lzhtest::run("rm -rf " + dir);
  ASSERT_EQ(m.originalSize, input.size());
  lzh::Method method = lzh::methodFromId(m.method);
  // jlha stores what does not shrink; both forms must decode.
  ASSERT_TRUE(m.method == c.method || m.method == "-lh0-") << m.method;
  base::MemoryReader in(m.packed);
  base::VectorWriter out;
  std::uint16_t crc = 0;
  ASSERT_EQ(lzh::CodecStatus::ok, lzh::decode(method, in, m.packed.size(), m.originalSize, out, &crc));
  EXPECT_EQ(crc, m.crc);
  EXPECT_TRUE(out.bytes == input);
}

const PeerCase kPeerCases[] = {
    {"text_lh5_level0", "a0o5", "-lh5-", text300k},   {"text_lh6_level1", "a1o6", "-lh6-", text300k},
    {"text_lh7_level2", "a2o7", "-lh7-", text300k},   {"binary_lh5_level2", "a2o5", "-lh5-", binary200k},
    {"binary_lh6_level2", "a2o6", "-lh6-", binary200k}, {"binary_lh7_level1", "a1o7", "-lh7-", binary200k},
    {"random_lh7", "a2o7", "-lh7-", random40k},       {"one_byte_lh5", "a2o5", "-lh5-", oneByte},
    {"run_lh5", "a0o5", "-lh5-", longRun},            {"run_lh7", "a2o7", "-lh7-", longRun},
};

INSTANTIATE_TEST_SUITE_P(Jlha, JlhaStreams, ::testing::ValuesIn(kPeerCases),
                         [](const ::testing::TestParamInfo<PeerCase>& i) { return std::string(i.param.name); });

}  // namespace
