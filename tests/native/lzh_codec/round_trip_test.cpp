// Every method and effort we write decodes back to its input, over inputs that stress the
// window, the block limits and the table forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "archivers/core/lzh/codec.h"
#include "archivers/core/lzh/codec_internal.h"
#include "archivers/core/lzh/lh_format.h"
#include "test_support.h"

namespace {

using lzhtest::Bytes;

struct Input {
  const char* name;
  Bytes (*make)();
};

// Repeats of a random block at exactly the given distance.
template <std::size_t kDistance>
Bytes repeatsAt() {
  Bytes b = lzhtest::randomBytes(kDistance, 3);
  Bytes copy = b;
  for (int k = 0; k < 2; ++k) b.insert(b.end(), copy.begin(), copy.begin() + std::min<std::size_t>(copy.size(), 5000));
  return b;
}
template <std::size_t kSize>
Bytes text() {
  return lzhtest::textBytes(kSize, 11);
}
template <std::size_t kSize>
Bytes random() {
  return lzhtest::randomBytes(kSize, 12);
}

const Input kInputs[] = {
    {"empty", [] { return Bytes{}; }},
    {"one_byte", [] { return Bytes{0x5A}; }},
    {"two_bytes", [] { return Bytes{0, 0xFF}; }},
    {"run_of_one_byte", [] { return Bytes(200000, 'a'); }},
    {"run_then_random", [] { Bytes b(70000, 0); Bytes r = lzhtest::randomBytes(3000, 5); b.insert(b.end(), r.begin(), r.end()); return b; }},
    {"all_byte_values", [] { Bytes b; for (int k = 0; k < 40; ++k) for (int c = 0; c < 256; ++c) b.push_back(static_cast<std::uint8_t>(c)); return b; }},
    {"random_100k", random<100000>},
    {"random_literal_block_edge", random<16384>},
    {"random_past_literal_block", random<16385>},
    {"random_65536", random<65536>},
    {"text_500k", text<500000>},
    {"text_8191", text<8191>},
    {"text_8193", text<8193>},
    {"text_65537", text<65537>},
    {"binary_300k", [] { return lzhtest::binaryBytes(300000, 4); }},
    {"repeat_at_8191", repeatsAt<8191>},
    {"repeat_at_8192", repeatsAt<8192>},
    {"repeat_at_8193", repeatsAt<8193>},
    {"repeat_at_32768", repeatsAt<32768>},
    {"repeat_at_65535", repeatsAt<65535>},
    {"repeat_at_65536", repeatsAt<65536>},
    {"repeat_at_65537", repeatsAt<65537>},
};

// A reader that hands out a few bytes at a time, as a slow pipe would.
class TricklingReader : public base::ByteReader {
 public:
  explicit TricklingReader(const Bytes& b) : b_(b) {}
  std::size_t read(std::uint8_t* dst, std::size_t n) override {
    n = std::min({n, b_.size() - pos_, std::size_t(1) + (pos_ * 7 + 3) % 13});
    std::copy(b_.begin() + pos_, b_.begin() + pos_ + n, dst);
    pos_ += n;
    return n;
  }

 private:
  const Bytes& b_;
  std::size_t pos_ = 0;
};

using Param = std::tuple<lzh::Method, lzh::Effort, Input>;

class RoundTrip : public ::testing::TestWithParam<Param> {};

TEST_P(RoundTrip, DecodesToInput) {
  auto [method, effort, input] = GetParam();
  Bytes data = input.make();
  TricklingReader in(data);
  base::VectorWriter packed;
  lzh::EncodeResult r = lzh::encode(method, effort, in, packed);
  ASSERT_EQ(lzh::CodecStatus::ok, r.status);
  EXPECT_EQ(r.originalSize, data.size());
  EXPECT_EQ(r.packedSize, packed.bytes.size());
  EXPECT_EQ(r.crc16, lzh::crc16(0, data.data(), data.size()));

  base::MemoryReader pin(packed.bytes);
  base::VectorWriter out;
  std::uint16_t crc = 0;
  ASSERT_EQ(lzh::CodecStatus::ok, lzh::decode(method, pin, packed.bytes.size(), data.size(), out, &crc));
  EXPECT_EQ(crc, r.crc16);
  EXPECT_TRUE(out.bytes == data);
  // The decoder stops at the member's end: it reads no byte past what the encoder wrote.
  EXPECT_LE(pin.position(), packed.bytes.size());
}

std::string paramName(const ::testing::TestParamInfo<Param>& i) {
  auto [method, effort, input] = i.param;
  return std::string(lzh::methodId(method) + 1, 3) + (effort == lzh::Effort::fast ? "_fast_" : "_max_") + input.name;
}

INSTANTIATE_TEST_SUITE_P(Lh, RoundTrip,
                         ::testing::Combine(::testing::Values(lzh::Method::lh5, lzh::Method::lh6, lzh::Method::lh7),
                                            ::testing::Values(lzh::Effort::fast, lzh::Effort::maximum),
                                            ::testing::ValuesIn(kInputs)),
                         paramName);
INSTANTIATE_TEST_SUITE_P(Stored, RoundTrip,
                         ::testing::Combine(::testing::Values(lzh::Method::lh0), ::testing::Values(lzh::Effort::fast),
                                            ::testing::ValuesIn(kInputs)),
                         paramName);

TEST(Compression, ShrinksTextAndRuns) {
  Bytes text = lzhtest::textBytes(200000, 1);
  for (lzh::Effort e : {lzh::Effort::fast, lzh::Effort::maximum}) {
    base::MemoryReader in(text);
    base::VectorWriter out;
    ASSERT_EQ(lzh::CodecStatus::ok, lzh::encode(lzh::Method::lh7, e, in, out).status);
    EXPECT_LT(out.bytes.size(), text.size() / 2);
  }
  Bytes run(1 << 20, 7);
  base::MemoryReader in(run);
  base::VectorWriter out;
  ASSERT_EQ(lzh::CodecStatus::ok, lzh::encode(lzh::Method::lh5, lzh::Effort::fast, in, out).status);
  EXPECT_LT(out.bytes.size(), 2000u);
}

TEST(Compression, MaximumBeatsFast) {
  Bytes data = lzhtest::textBytes(300000, 2);
  Bytes bin = lzhtest::binaryBytes(300000, 2);
  data.insert(data.end(), bin.begin(), bin.end());
  std::size_t sizes[2];
  int k = 0;
  for (lzh::Effort e : {lzh::Effort::fast, lzh::Effort::maximum}) {
    base::MemoryReader in(data);
    base::VectorWriter out;
    ASSERT_EQ(lzh::CodecStatus::ok, lzh::encode(lzh::Method::lh7, e, in, out).status);
    sizes[k++] = out.bytes.size();
  }
  EXPECT_LT(sizes[1], sizes[0]);
}

// The archive layer stores a member that does not shrink: the encoder gives up as soon as
// its output passes the limit, having read little more than that.
TEST(Encode, StopsAtPackedLimit) {
  Bytes data = lzhtest::randomBytes(3 << 20, 6);
  for (lzh::Effort e : {lzh::Effort::fast, lzh::Effort::maximum}) {
    base::MemoryReader in(data);
    base::VectorWriter out;
    lzh::EncodeOptions opt;
    opt.packedLimit = 100000;
    lzh::EncodeResult r = lzh::encode(lzh::Method::lh5, e, in, out, opt);
    EXPECT_EQ(lzh::CodecStatus::notShrinking, r.status);
    EXPECT_LE(out.bytes.size(), opt.packedLimit);
    EXPECT_LT(r.originalSize, data.size());
  }
  base::MemoryReader in(data);
  base::VectorWriter out;
  lzh::EncodeOptions opt;
  opt.packedLimit = data.size() - 1;
  EXPECT_EQ(lzh::CodecStatus::notShrinking, lzh::encode(lzh::Method::lh0, lzh::Effort::fast, in, out, opt).status);
}

struct Packed {
  lzh::EncodeResult result;
  Bytes bytes;
};

Packed pack(lzh::Method method, lzh::Effort effort, const Bytes& data, lzh::EncodeOptions options = {}) {
  base::MemoryReader in(data);
  base::VectorWriter out;
  Packed p;
  p.result = lzh::encode(method, effort, in, out, options);
  p.bytes = std::move(out.bytes);
  return p;
}

void expectDecodes(lzh::Method method, const Packed& p, const Bytes& data) {
  base::MemoryReader in(p.bytes);
  base::VectorWriter out;
  std::uint16_t crc = 0;
  ASSERT_EQ(lzh::CodecStatus::ok, lzh::decode(method, in, p.bytes.size(), data.size(), out, &crc));
  EXPECT_TRUE(out.bytes == data);
  EXPECT_EQ(crc, p.result.crc16);
}

// A long member is packed in pieces on several threads; the pieces are cut the same way
// whatever the thread count, so the stream is the same byte for byte.
TEST(Encode, ThreadCountDoesNotChangeTheStream) {
  Bytes data = lzhtest::textBytes(700000, 31);
  Bytes bin = lzhtest::binaryBytes(500000, 32);
  Bytes noise = lzhtest::randomBytes(100000, 33);
  data.insert(data.end(), bin.begin(), bin.end());
  data.insert(data.end(), noise.begin(), noise.end());
  for (lzh::Method m : {lzh::Method::lh5, lzh::Method::lh6, lzh::Method::lh7}) {
    Packed one = pack(m, lzh::Effort::fast, data);
    ASSERT_EQ(lzh::CodecStatus::ok, one.result.status);
    EXPECT_EQ(one.result.originalSize, data.size());
    expectDecodes(m, one, data);
    for (unsigned threads : {3u, 0u}) {
      lzh::EncodeOptions o;
      o.threads = threads;
      Packed many = pack(m, lzh::Effort::fast, data, o);
      EXPECT_EQ(one.result.crc16, many.result.crc16);
      EXPECT_TRUE(one.bytes == many.bytes) << lzh::methodId(m) << " with " << threads << " threads";
    }
  }
  // The maximum effort too, in its own (smaller) pieces.
  Bytes part(data.begin(), data.begin() + 600000);
  Packed one = pack(lzh::Method::lh7, lzh::Effort::maximum, part);
  expectDecodes(lzh::Method::lh7, one, part);
  lzh::EncodeOptions three;
  three.threads = 3;
  EXPECT_TRUE(one.bytes == pack(lzh::Method::lh7, lzh::Effort::maximum, part, three).bytes);

  // Over the limit, the threads stop as the single thread does.
  Bytes random = lzhtest::randomBytes(3 << 20, 34);
  lzh::EncodeOptions o;
  o.threads = 4;
  o.packedLimit = 700000;
  Packed p = pack(lzh::Method::lh5, lzh::Effort::fast, random, o);
  EXPECT_EQ(lzh::CodecStatus::notShrinking, p.result.status);
  EXPECT_LE(p.bytes.size(), o.packedLimit);
}

// One state carries the encoders' memory from member to member. Nothing of an earlier
// member may leak into a later one: a repeat of the last input is where a stale match
// would be found.
TEST(EncoderState, ReusedStateGivesTheStreamOfAFreshOne) {
  Bytes text = lzhtest::textBytes(90000, 41);
  Bytes shortText(text.begin(), text.begin() + 3000);
  Bytes bin = lzhtest::binaryBytes(540000, 42);  // past one piece of the fast effort
  const Bytes* inputs[] = {&text, &text, &shortText, &bin, &shortText, &text};
  lzh::EncoderState state;
  for (lzh::Effort effort : {lzh::Effort::fast, lzh::Effort::maximum}) {
    for (lzh::Method m : {lzh::Method::lh5, lzh::Method::lh7}) {
      for (const Bytes* in : inputs) {
        if (effort == lzh::Effort::maximum && in == &bin) continue;  // slow, and no different there
        for (bool hinted : {false, true}) {
          lzh::EncodeOptions o;
          if (hinted) o.sizeHint = in->size();
          Packed fresh = pack(m, effort, *in, o);
          o.state = &state;
          Packed reused = pack(m, effort, *in, o);
          ASSERT_EQ(lzh::CodecStatus::ok, reused.result.status);
          EXPECT_TRUE(fresh.bytes == reused.bytes) << lzh::methodId(m) << " " << in->size() << " bytes";
          expectDecodes(m, reused, *in);
        }
      }
    }
  }
}

// The window's tables are sized by each stream; a stream whose length is just past one of
// the sizes (or past the window) must still come out as full-sized tables make it, also
// when one state grows its tables from member to member.
TEST(EncoderState, TablesSizedByTheStreamGiveTheFullSizedOutput) {
  const std::size_t sizes[] = {5, 64, 65, 4097, 8192, 8193, 32769, 65536, 65537, 70000};
  Bytes text = lzhtest::textBytes(70000, 44);
  lzh::EncoderState full, sized;
  full.sizedTables = false;
  for (lzh::Method m : {lzh::Method::lh5, lzh::Method::lh6, lzh::Method::lh7}) {
    for (std::size_t n : sizes) {
      Bytes in(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
      for (lzh::Effort effort : {lzh::Effort::fast, lzh::Effort::maximum}) {
        for (std::size_t segment : {std::size_t(0), std::size_t(4096)}) {
          lzh::EncodeOptions o;
          o.segment = segment;
          if (effort == lzh::Effort::fast && segment) o.sizeHint = n;
          o.state = &full;
          Packed want = pack(m, effort, in, o);
          o.state = &sized;
          Packed got = pack(m, effort, in, o);
          ASSERT_EQ(lzh::CodecStatus::ok, got.result.status);
          EXPECT_TRUE(want.bytes == got.bytes) << lzh::methodId(m) << " " << n << " bytes, segment " << segment;
        }
      }
    }
  }
}

// Small members are parsed by their costs at the fast effort too: smaller than the lazy
// parse they would get without the size hint. The threshold is inclusive, and past it a
// hinted member gets exactly the lazy parse.
TEST(Encode, SmallMembersGetTheCarefulParse) {
  Bytes data = lzhtest::textBytes(6000, 43);
  lzh::EncodeOptions hinted;
  hinted.sizeHint = data.size();
  Packed lazy = pack(lzh::Method::lh5, lzh::Effort::fast, data);
  Packed careful = pack(lzh::Method::lh5, lzh::Effort::fast, data, hinted);
  EXPECT_LT(careful.bytes.size(), lazy.bytes.size());
  expectDecodes(lzh::Method::lh5, careful, data);
  hinted.carefulBelow = data.size();
  EXPECT_EQ(pack(lzh::Method::lh5, lzh::Effort::fast, data, hinted).bytes, careful.bytes);
  hinted.carefulBelow = data.size() - 1;
  EXPECT_EQ(pack(lzh::Method::lh5, lzh::Effort::fast, data, hinted).bytes, lazy.bytes);
}

class FailingWriter : public base::ByteWriter {
 public:
  explicit FailingWriter(std::size_t allow) : allow_(allow) {}
  bool write(const std::uint8_t*, std::size_t n) override {
    if (n > allow_) return false;
    allow_ -= n;
    return true;
  }

 private:
  std::size_t allow_;
};

class FailingReader : public base::ByteReader {
 public:
  std::size_t read(std::uint8_t* dst, std::size_t n) override {
    if (given_ >= 50000) return 0;
    n = std::min<std::size_t>(n, 1000);
    std::fill(dst, dst + n, 'q');
    given_ += n;
    return n;
  }
  bool failed() const override { return given_ >= 50000; }

 private:
  std::size_t given_ = 0;
};

TEST(Encode, ReportsWriterAndReaderFailure) {
  Bytes data = lzhtest::textBytes(400000, 3);
  for (lzh::Method m : {lzh::Method::lh0, lzh::Method::lh5, lzh::Method::lh7}) {
    base::MemoryReader in(data);
    FailingWriter out(1000);
    EXPECT_EQ(lzh::CodecStatus::writeFailed, lzh::encode(m, lzh::Effort::fast, in, out).status) << lzh::methodId(m);
    FailingReader bad;
    base::VectorWriter sink;
    EXPECT_EQ(lzh::CodecStatus::readFailed, lzh::encode(m, lzh::Effort::maximum, bad, sink).status) << lzh::methodId(m);
  }
}

TEST(Decode, ReportsWriterFailureAndShortData) {
  Bytes data = lzhtest::textBytes(600000, 3);
  base::MemoryReader in(data);
  base::VectorWriter packed;
  ASSERT_EQ(lzh::CodecStatus::ok, lzh::encode(lzh::Method::lh5, lzh::Effort::fast, in, packed).status);
  {
    base::MemoryReader pin(packed.bytes);
    FailingWriter out(1000);
    EXPECT_EQ(lzh::CodecStatus::writeFailed, lzh::decode(lzh::Method::lh5, pin, packed.bytes.size(), data.size(), out, nullptr));
  }
  {
    // Cut short: the decoder says so instead of inventing the rest.
    base::MemoryReader pin(packed.bytes.data(), packed.bytes.size() / 2);
    base::VectorWriter out;
    EXPECT_EQ(lzh::CodecStatus::truncated, lzh::decode(lzh::Method::lh5, pin, packed.bytes.size() / 2, data.size(), out, nullptr));
    EXPECT_LT(out.bytes.size(), data.size());
  }
  {
    // A huge announced size on a tiny stream ends quickly too.
    base::MemoryReader pin(packed.bytes.data(), 200);
    base::VectorWriter out;
    EXPECT_EQ(lzh::CodecStatus::truncated, lzh::decode(lzh::Method::lh5, pin, 200, std::uint64_t(1) << 62, out, nullptr));
  }
  {
    Bytes stored = {1, 2, 3};
    base::MemoryReader pin(stored);
    base::VectorWriter out;
    EXPECT_EQ(lzh::CodecStatus::truncated, lzh::decode(lzh::Method::lh0, pin, 3, 4, out, nullptr));
  }
}

// Streams in the wild reach further back than their label's window: an -lh6- label on an
// -lh7- stream, and an -lh5- label on a stream with 16 KiB distances.
TEST(Decode, AcceptsMislabelledWindows) {
  Bytes data = repeatsAt<40000>();
  base::MemoryReader in(data);
  base::VectorWriter packed;
  ASSERT_EQ(lzh::CodecStatus::ok, lzh::encode(lzh::Method::lh7, lzh::Effort::fast, in, packed).status);
  base::MemoryReader pin(packed.bytes);
  base::VectorWriter out;
  ASSERT_EQ(lzh::CodecStatus::ok, lzh::decode(lzh::Method::lh6, pin, packed.bytes.size(), data.size(), out, nullptr));
  EXPECT_TRUE(out.bytes == data);

  Bytes data5 = repeatsAt<12000>();
  const lzh::detail::LhParams wide5{14, 15, 4};
  base::MemoryReader in5(data5);
  base::VectorWriter packed5;
  ASSERT_EQ(lzh::CodecStatus::ok,
            lzh::detail::encodeLh(wide5, lzh::Effort::fast, in5, packed5, lzh::EncodeOptions()).status);
  base::MemoryReader pin5(packed5.bytes);
  base::VectorWriter out5;
  ASSERT_EQ(lzh::CodecStatus::ok, lzh::decode(lzh::Method::lh5, pin5, packed5.bytes.size(), data5.size(), out5, nullptr));
  EXPECT_TRUE(out5.bytes == data5);
}

TEST(Methods, NamesRoundTrip) {
  for (lzh::Method m : {lzh::Method::lh0, lzh::Method::lh1, lzh::Method::lh4, lzh::Method::lh5, lzh::Method::lh6,
                        lzh::Method::lh7, lzh::Method::lhd, lzh::Method::lzs, lzh::Method::lz5})
    EXPECT_EQ(m, lzh::methodFromId(lzh::methodId(m)));
  EXPECT_EQ(lzh::Method::unknown, lzh::methodFromId("-lh8-"));
  EXPECT_EQ(lzh::Method::unknown, lzh::methodFromId("-lh5"));
  EXPECT_STREQ("", lzh::methodId(lzh::Method::unknown));
  // The CRC the format uses: CRC-16/ARC.
  const std::uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(0xBB3D, lzh::crc16(0, check, sizeof check));
}

}  // namespace
