// Streams written by jlha, at each of its methods and header levels, decode byte for byte
// with the CRC the archive recorded.
#include <gtest/gtest.h>

#include <tuple>

#include "archivers/core/lzh/codec.h"
#include "test_support.h"

namespace {

using lzhtest::Bytes;

struct PeerCase {
  const char* name;
  const char* options;  // jlha's command letters: header level, then method
  const char* method;
  // A function rather than the data, so the table holds no large buffers and an input is built
  // only when its test runs.
  Bytes (*make)();
};

Bytes text300k() { return lzhtest::textBytes(300000, 7); }
Bytes binary200k() { return lzhtest::binaryBytes(200000, 8); }
Bytes random40k() { return lzhtest::randomBytes(40000, 9); }
Bytes oneByte() { return Bytes{'x'}; }
Bytes longRun() { return Bytes(150000, 'a'); }

class JlhaStreams : public ::testing::TestWithParam<PeerCase> {};

// Packs the input with jlha in a fresh folder, takes the first member out of the archive and
// decodes it in memory. The result is checked twice: its CRC against the one in the archive, its
// bytes against the input.
TEST_P(JlhaStreams, DecodeByteForByte) {
  const PeerCase& c = GetParam();
  std::string dir = lzhtest::tempDir();
  Bytes input = c.make();
  lzhtest::writeFile(dir + "/in.bin", input);
  ASSERT_EQ(0, lzhtest::run("cd " + dir + " && jlha " + std::string(c.options) + " a.lzh in.bin >/dev/null 2>&1"));
  lzhtest::Member m;
  ASSERT_TRUE(lzhtest::firstMember(lzhtest::readFile(dir + "/a.lzh"), &m));
  lzhtest::run("rm -rf " + dir);
  // The recorded size is what decode is told to produce, so it has to be right before the output
  // can mean anything.
  ASSERT_EQ(m.originalSize, input.size());
  // Chosen from the id in the archive, not from the case, so that a member jlha stored is decoded
  // as stored.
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

// The options and the id must agree: "a1o6" asks for a level 1 header and method 6, so the id is
// "-lh6-".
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

namespace {

using lzhtest::Bytes;

// The older methods, written by jlha's library through a small Java program compiled here.
class JlhaLibraryStreams : public ::testing::TestWithParam<std::tuple<const char*, int>> {
 protected:
  // Runs once before the suite's first test, so the 12 cases share one folder and one compilation.
  // A failed compilation is only noted here; each test then fails on compiled_.
  static void SetUpTestSuite() {
    dir_ = new std::string(lzhtest::tempDir());
    // KELDORA_TEST_DATA must be a string literal, since the compiler joins it with the literals on
    // both sides.
    compiled_ = lzhtest::run("javac -d " + *dir_ + " -cp /usr/share/java/jlha.jar " KELDORA_TEST_DATA "/MakeLzh.java") == 0;
  }
  static void TearDownTestSuite() {
    lzhtest::run("rm -rf " + *dir_);
    delete dir_;
  }
  // Static because the suite-wide set-up and tear-down are static; the string lives from one to
  // the other.
  static std::string* dir_;
  static bool compiled_;
};
std::string* JlhaLibraryStreams::dir_ = nullptr;
bool JlhaLibraryStreams::compiled_ = false;

TEST_P(JlhaLibraryStreams, DecodeByteForByte) {
  ASSERT_TRUE(compiled_) << "javac and jlha's library are needed";
  auto [method, which] = GetParam();
  // 0 is text, 1 binary and 2 a run of one byte; legacyName lists its kinds in the same order, so
  // change both together.
  Bytes input = which == 0 ? lzhtest::textBytes(120000, 31) : which == 1 ? lzhtest::binaryBytes(80000, 32) : Bytes(9000, 'z');
  // Index and method are both in the names because the cases share a folder: 1 with "-lh1-" gives
  // in1-lh1-.bin and a1-lh1-.lzh.
  std::string in = *dir_ + "/in" + std::to_string(which) + method + ".bin";
  std::string archive = *dir_ + "/a" + std::to_string(which) + method + ".lzh";
  lzhtest::writeFile(in, input);
  ASSERT_EQ(0, lzhtest::run("java -cp /usr/share/java/jlha.jar:" + *dir_ + " MakeLzh " + method + " " + archive + " " + in));
  lzhtest::Member m;
  ASSERT_TRUE(lzhtest::firstMember(lzhtest::readFile(archive), &m));
  // Stricter than JlhaStreams: a stored member is not accepted here, so the older method itself is
  // what gets decoded.
  ASSERT_EQ(std::string(method), m.method);
  base::MemoryReader r(m.packed);
  base::VectorWriter out;
  std::uint16_t crc = 0;
  ASSERT_EQ(lzh::CodecStatus::ok, lzh::decode(lzh::methodFromId(m.method), r, m.packed.size(), m.originalSize, out, &crc));
  EXPECT_EQ(crc, m.crc);
  EXPECT_TRUE(out.bytes == input);
}

// Test names may not contain dashes, so the three characters after the first one are kept: "-lzs-"
// with 2 becomes "lzs_run".
std::string legacyName(const ::testing::TestParamInfo<std::tuple<const char*, int>>& i) {
  static const char* kinds[] = {"text", "binary", "run"};
  return std::string(std::get<0>(i.param) + 1, 3) + "_" + kinds[std::get<1>(i.param)];
}

INSTANTIATE_TEST_SUITE_P(Jlha, JlhaLibraryStreams,
                         ::testing::Combine(::testing::Values("-lh1-", "-lzs-", "-lz5-", "-lh4-"), ::testing::Values(0, 1, 2)),
                         legacyName);

}  // namespace
