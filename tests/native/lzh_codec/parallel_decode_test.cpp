// One -lh5- to -lh7- member decoded on several threads must give exactly what the one-thread
// decoder gives: the same bytes, CRC and status, wherever the chunks are cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "archivers/core/lzh/codec.h"
#include "archivers/core/lzh/lh_chunks.h"
#include "archivers/core/worker_pool.h"
#include "test_support.h"

namespace {

using lzhtest::Bytes;

struct Decoded {
  lzh::CodecStatus status;
  std::uint16_t crc = 0;
  Bytes out;
};

Decoded oneThread(lzh::Method method, const Bytes& packed, std::uint64_t size) {
  base::MemoryReader in(packed);
  base::VectorWriter out;
  Decoded d;
  d.status = lzh::decode(method, in, packed.size(), size, out, &d.crc);
  d.out = std::move(out.bytes);
  return d;
}

Decoded parallel(lzh::Method method, const Bytes& packed, std::uint64_t size, unsigned workers, std::size_t chunk) {
  archivers::WorkerPool pool(workers);
  archivers::ChunkedDecode how;
  how.pool = &pool;
  how.chunkSize = chunk;
  auto read = [&packed](std::uint64_t at, std::uint8_t* dst, std::size_t n) {
    n = std::min<std::size_t>(n, packed.size() - at);
    std::memcpy(dst, packed.data() + at, n);
    return n;
  };
  base::MemoryReader in(packed);
  base::VectorWriter out;
  Decoded d;
  d.status = lzh::decodeParallel(method, read, in, packed.size(), size, out, &d.crc, how);
  d.out = std::move(out.bytes);
  return d;
}

// Chunk sizes: far smaller than a block (chunks without a block start), odd sizes that cut
// inside headers and matches, and one bigger than the member.
void expectSame(lzh::Method method, const Bytes& packed, std::uint64_t size,
                const std::vector<std::size_t>& chunks = {997, 20011, 131101, 8u << 20}) {
  const Decoded want = oneThread(method, packed, size);
  for (unsigned workers : {1u, 3u}) {
    for (std::size_t chunk : chunks) {
      SCOPED_TRACE("workers " + std::to_string(workers) + ", chunk " + std::to_string(chunk));
      const Decoded got = parallel(method, packed, size, workers, chunk);
      EXPECT_EQ(got.status, want.status);
      if (want.status == lzh::CodecStatus::ok) {
        EXPECT_EQ(got.crc, want.crc);
        EXPECT_TRUE(got.out == want.out);
      } else {
        // A failing member's output is thrown away; what came out before the failure is only
        // cut elsewhere (the one-thread decoder writes in pieces of its own), never different.
        const std::size_t n = std::min(got.out.size(), want.out.size());
        EXPECT_TRUE(std::equal(got.out.begin(), got.out.begin() + static_cast<std::ptrdiff_t>(n), want.out.begin()));
      }
    }
  }
}

// Text, binaries and far repeats, so that windows hold markers for long stretches.
Bytes mixed(std::size_t n, std::uint32_t seed) {
  Bytes v = lzhtest::textBytes(n / 2, seed);
  Bytes b = lzhtest::binaryBytes(n / 4, seed + 1);
  v.insert(v.end(), b.begin(), b.end());
  Bytes again(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n / 5));
  v.insert(v.end(), again.begin(), again.end());
  v.resize(n, 0);
  return v;
}

struct Stream {
  lzh::Method method;
  Bytes packed;
  std::uint64_t size = 0;
};

Stream ours(lzh::Method method, lzh::Effort effort, const Bytes& data) {
  base::MemoryReader in(data);
  base::VectorWriter out;
  lzh::EncodeResult r = lzh::encode(method, effort, in, out);
  return {method, r.status == lzh::CodecStatus::ok ? out.bytes : Bytes{}, data.size()};
}

Stream jlha(const char* letters, const Bytes& data) {
  std::string dir = lzhtest::tempDir();
  lzhtest::writeFile(dir + "/in.bin", data);
  Stream s;
  lzhtest::Member m;
  if (lzhtest::run("cd " + dir + " && jlha " + std::string(letters) + " a.lzh in.bin >/dev/null 2>&1") == 0 &&
      lzhtest::firstMember(lzhtest::readFile(dir + "/a.lzh"), &m)) {
    s = {lzh::methodFromId(m.method), m.packed, m.originalSize};
  }
  lzhtest::run("rm -rf " + dir);
  return s;
}

struct Case {
  const char* name;
  std::function<Stream()> make;
};

const Case kCases[] = {
    {"ours_lh5_fast", [] { return ours(lzh::Method::lh5, lzh::Effort::fast, mixed(900000, 1)); }},
    {"ours_lh6_fast", [] { return ours(lzh::Method::lh6, lzh::Effort::fast, mixed(900000, 2)); }},
    {"ours_lh7_maximum", [] { return ours(lzh::Method::lh7, lzh::Effort::maximum, mixed(700000, 3)); }},
    {"ours_lh7_fast_random", [] { return ours(lzh::Method::lh7, lzh::Effort::fast, lzhtest::randomBytes(300000, 4)); }},
    {"jlha_lh5", [] { return jlha("a2o5", mixed(900000, 5)); }},
    {"jlha_lh6", [] { return jlha("a2o6", mixed(900000, 6)); }},
    {"jlha_lh7", [] { return jlha("a2o7", mixed(900000, 7)); }},
};

class LzhParallelDecode : public ::testing::TestWithParam<Case> {};

TEST_P(LzhParallelDecode, SameAsOneThreadWhereverTheChunksAreCut) {
  Stream s = GetParam().make();
  ASSERT_FALSE(s.packed.empty());
  expectSame(s.method, s.packed, s.size);
}

INSTANTIATE_TEST_SUITE_P(Streams, LzhParallelDecode, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Damage: each must fail (or end) exactly as the one-thread decoder does.
struct Damage {
  const char* name;
  std::function<void(Stream&)> apply;
};

const Damage kDamages[] = {
    {"truncated_in_the_middle", [](Stream& s) { s.packed.resize(s.packed.size() / 2); }},
    {"bit_flipped_early", [](Stream& s) { s.packed[s.packed.size() / 5] ^= 0x10; }},
    {"bit_flipped_late", [](Stream& s) { s.packed[s.packed.size() * 4 / 5] ^= 0x02; }},
    {"bytes_zeroed", [](Stream& s) { std::fill(s.packed.begin() + 1000, s.packed.begin() + 1040, 0); }},
    {"shorter_than_recorded", [](Stream& s) { s.size -= 12345; }},
    {"longer_than_recorded", [](Stream& s) { s.size += 100; }},
};

class LzhParallelDamage : public ::testing::TestWithParam<Damage> {};

TEST_P(LzhParallelDamage, FailsAsOneThreadDoes) {
  Stream s = ours(lzh::Method::lh7, lzh::Effort::fast, mixed(800000, 9));
  GetParam().apply(s);
  expectSame(s.method, s.packed, s.size, {20011, 131101});
}

INSTANTIATE_TEST_SUITE_P(Damages, LzhParallelDamage, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

// A chunk still searching goes where the chunk before noted its first block start. A note
// that is wrong (no block starts there, or it claims the chunk has none, or it skips the real
// one) may cost speed but never change the output: the walk takes a chunk only at the bit
// it really reached.
class ChunksAt : public lzh::detail::LhChunkFeed {
 public:
  explicit ChunksAt(std::vector<lzh::detail::LhChunk>& chunks) : chunks_(chunks) {}
  lzh::detail::LhChunk* at(std::uint64_t bit) override {
    for (auto& c : chunks_) {
      if (c.found && c.startBit == bit) {
        c.found = false;  // offered once
        ++taken;
        return &c;
      }
    }
    return nullptr;
  }
  unsigned taken = 0;

 private:
  std::vector<lzh::detail::LhChunk>& chunks_;
};

TEST(LzhParallelNotes, WrongNotesNeverChangeTheOutput) {
  const Stream s = ours(lzh::Method::lh7, lzh::Effort::fast, mixed(600000, 12));
  ASSERT_FALSE(s.packed.empty());
  const Decoded want = oneThread(s.method, s.packed, s.size);
  ASSERT_EQ(want.status, lzh::CodecStatus::ok);
  const std::size_t chunk = 20011;
  const std::uint64_t chunkBits = chunk * 8;
  // Where each chunk's note points, from the chunk's first bit (none: no note).
  const struct {
    const char* name;
    std::int64_t at;
  } kNotes[] = {{"none", -1},
                {"one_bit_in", 1},
                {"mid_chunk", static_cast<std::int64_t>(chunkBits / 2 + 3)},
                {"past_the_chunk", static_cast<std::int64_t>(chunkBits + 5)}};
  for (const auto& note : kNotes) {
    SCOPED_TRACE(note.name);
    std::vector<lzh::detail::LhChunk> chunks;
    lzh::detail::LhChunkScratch scratch;
    const std::atomic<bool> abandon{false};
    for (std::size_t start = 0; start < s.packed.size(); start += chunk) {
      const std::size_t size = std::min<std::size_t>(s.packed.size() - start, chunk + 4096);
      auto share = std::make_shared<lzh::detail::LhChunkShare>();
      const std::uint64_t firstBit = static_cast<std::uint64_t>(start) * 8;
      if (note.at >= 0) share->note(firstBit, firstBit + static_cast<std::uint64_t>(note.at));
      chunks.push_back(lzh::detail::decodeLhChunk(lzh::detail::kLh7, s.packed.data() + start, size,
                                                  std::min(chunk, size), firstBit, 1u << 20, abandon, scratch,
                                                  start ? share.get() : nullptr));
    }
    ChunksAt feed(chunks);
    base::MemoryReader in(s.packed);
    base::VectorWriter out;
    std::uint16_t crc = 0;
    EXPECT_EQ(lzh::detail::decodeLhWithFeed(lzh::detail::kLh7, in, s.packed.size(), s.size, out, &crc, nullptr, feed),
              lzh::CodecStatus::ok);
    EXPECT_EQ(crc, want.crc);
    EXPECT_TRUE(out.bytes == want.out);
    if (note.at < 0) EXPECT_GT(feed.taken, 0u);  // the chunks themselves are sound
  }
}

}  // namespace
