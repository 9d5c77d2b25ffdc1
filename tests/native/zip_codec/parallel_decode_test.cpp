// One member decoded on several threads must give exactly what the one-thread decoder gives: the
// same bytes, CRC and status, wherever the chunks are cut and whatever the workers find.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

#include "archivers/core/worker_pool.h"
#include "archivers/core/zip/parallel_decode.h"
#include "codec_test_util.h"

namespace {

using namespace zip_test;

enum class Codec { deflate, deflate64, bzip2 };

Decoded oneThread(Codec codec, const Bytes& in, std::uint64_t limit) {
  return codec == Codec::bzip2 ? runBunzip2(in, limit) : runInflate(in, limit, codec == Codec::deflate64);
}

Decoded parallel(Codec codec, const Bytes& in, std::uint64_t limit, unsigned workers, std::size_t chunk,
                 std::size_t inBuffer = 0, zip::DecodeMemory* memory = nullptr, std::size_t outputCap = 0) {
  archivers::WorkerPool pool(workers);
  zip::ParallelDecode how;
  how.pool = &pool;
  how.chunkSize = chunk;
  how.inBuffer = inBuffer;
  how.memory = memory;
  how.outputCap = outputCap;
  // The member sits inside a bigger file, as in an archive.
  Bytes file(7, 0xAB);
  file.insert(file.end(), in.begin(), in.end());
  file.insert(file.end(), 5, 0xCD);
  zip::MemorySource source(file.data(), file.size());
  base::VectorWriter w;
  Decoded d;
  d.result = codec == Codec::bzip2 ? zip::bunzip2Parallel(source, 7, in.size(), w, limit, how)
                                   : zip::inflateParallel(source, 7, in.size(), w, limit, codec == Codec::deflate64, how);
  d.out = std::move(w.bytes);
  return d;
}

void expectSame(Codec codec, const Bytes& in, std::uint64_t limit, const std::vector<std::size_t>& chunks) {
  const Decoded want = oneThread(codec, in, limit);
  // The walker reading less than a chunk at a time passes over the bytes a chunk stood on unread.
  for (auto [workers, inBuffer] : std::initializer_list<std::pair<unsigned, std::size_t>>{{1, 0}, {3, 0}, {3, 1021}}) {
    for (std::size_t chunk : chunks) {
      if (inBuffer && chunk > 8 * inBuffer) continue;
      SCOPED_TRACE("workers " + std::to_string(workers) + ", chunk " + std::to_string(chunk) + ", reads " +
                   std::to_string(inBuffer));
      const Decoded got = parallel(codec, in, limit, workers, chunk, inBuffer);
      EXPECT_EQ(got.result.status, want.result.status);
      EXPECT_EQ(got.result.written, want.result.written);
      EXPECT_EQ(got.result.crc32, want.result.crc32);
      EXPECT_TRUE(got.out == want.out);
      if (got.result.status == zip::DecodeStatus::ok) {
        EXPECT_EQ(got.result.consumed, want.result.consumed);
      }
    }
  }
}

// Text, binary noise, long runs and far repeats, so that windows hold markers for long stretches.
Bytes awkwardData(std::size_t n, unsigned seed) {
  Bytes v = mixedData(n / 2, seed);
  const Bytes noise = randomData(n / 8, seed + 1);
  v.insert(v.end(), noise.begin(), noise.end());
  v.insert(v.end(), n / 16, 'z');
  const Bytes again(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n / 4));
  v.insert(v.end(), again.begin(), again.end());
  v.resize(n, 0);
  return v;
}

// Chunk sizes: far smaller than a block (chunks without a block start), odd sizes that cut inside
// stored blocks, headers and matches, and sizes bigger than the stream.
const std::vector<std::size_t> kChunks = {701, 4099, 65536 + 3, 300007, 8u << 20};

struct PeerCase {
  const char* name;
  Codec codec;
  std::function<Bytes()> make;
};

Bytes sevenZip(const char* method, const Bytes& data, const char* tag) {
  RawEntry e;
  if (!sevenZipEntry(data, method, tag, e)) return {};
  return e.data;
}

// A stored block whose payload is itself a deflate stream: real block headers inside stored data.
Bytes plantedInStored() {
  Bytes inner = zlibDeflate(mixedData(400000, 21), 9);
  Bytes twice = inner;
  twice.insert(twice.end(), inner.begin(), inner.end());
  return zlibDeflate(twice, 0);
}

// Blocks a few hundred bytes long, the window kept across them (a sync flush each time, so an
// empty stored block follows every block): chunks whose whole output is shorter than the
// window, with matches that reach back over several chunks.
Bytes smallBlocks(const Bytes& data, std::size_t every) {
  z_stream s{};
  deflateInit2(&s, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&s, data.size()) + data.size() / every * 16 + 64);
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  for (std::size_t at = 0; at < data.size(); at += every) {
    const std::size_t n = std::min(every, data.size() - at);
    s.next_in = const_cast<Bytef*>(data.data() + at);
    s.avail_in = static_cast<uInt>(n);
    deflate(&s, at + n == data.size() ? Z_FINISH : Z_SYNC_FLUSH);
  }
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

const PeerCase kPeerCases[] = {
    {"zlib_level1", Codec::deflate, [] { return zlibDeflate(awkwardData(1200000, 1), 1); }},
    {"zlib_level6", Codec::deflate, [] { return zlibDeflate(awkwardData(1200000, 2), 6); }},
    {"zlib_level9", Codec::deflate, [] { return zlibDeflate(awkwardData(1200000, 3), 9); }},
    {"zlib_stored", Codec::deflate, [] { return zlibDeflate(awkwardData(600000, 4), 0); }},
    {"zlib_fixed", Codec::deflate, [] { return zlibDeflate(awkwardData(600000, 5), 6, Z_FIXED); }},
    {"zlib_huffman_only_over_deflate", Codec::deflate,
     [] { return zlibDeflate(zlibDeflate(awkwardData(800000, 6), 9), 6, Z_HUFFMAN_ONLY); }},
    {"planted_headers_in_stored", Codec::deflate, plantedInStored},
    {"blocks_shorter_than_the_window", Codec::deflate, [] { return smallBlocks(awkwardData(400000, 22), 300); }},
    {"sevenzip_deflate", Codec::deflate, [] { return sevenZip("Deflate", awkwardData(1200000, 7), "pd_deflate"); }},
    {"sevenzip_deflate64", Codec::deflate64,
     [] { return sevenZip("Deflate64", awkwardData(1500000, 8), "pd_deflate64"); }},
    {"libbz2_level1", Codec::bzip2, [] { return bzip2Compress(awkwardData(700000, 9), 1); }},
    {"libbz2_level5", Codec::bzip2, [] { return bzip2Compress(awkwardData(1200000, 10), 5); }},
    {"libbz2_level9", Codec::bzip2, [] { return bzip2Compress(awkwardData(2000000, 11), 9); }},
    {"libbz2_two_streams", Codec::bzip2,
     [] {
       Bytes a = bzip2Compress(awkwardData(300000, 12), 2), b = bzip2Compress(awkwardData(500000, 13), 9);
       a.insert(a.end(), b.begin(), b.end());
       return a;
     }},
    // A whole second copy of the stream's blocks after its end: real signatures, never to be taken.
    {"libbz2_blocks_after_the_end", Codec::bzip2,
     [] {
       Bytes a = bzip2Compress(awkwardData(600000, 14), 1);
       Bytes tail(a.begin() + 4, a.end());
       a.insert(a.end(), tail.begin(), tail.end());
       return a;
     }},
};

class ParallelDecodePeers : public ::testing::TestWithParam<PeerCase> {};

TEST_P(ParallelDecodePeers, SameAsOneThreadWhereverTheChunksAreCut) {
  const Bytes in = GetParam().make();
  ASSERT_FALSE(in.empty());
  expectSame(GetParam().codec, in, UINT64_MAX, kChunks);
}

INSTANTIATE_TEST_SUITE_P(Peers, ParallelDecodePeers, ::testing::ValuesIn(kPeerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Damage: each of these must fail (or stop) exactly where and how the one-thread decoder does.
struct Damage {
  const char* name;
  std::function<void(Bytes&)> apply;
  std::uint64_t limit;
};

const Damage kDamages[] = {
    {"truncated_in_the_middle", [](Bytes& b) { b.resize(b.size() / 2); }, UINT64_MAX},
    {"truncated_before_the_end", [](Bytes& b) { b.resize(b.size() - 3); }, UINT64_MAX},
    {"bit_flipped_early", [](Bytes& b) { b[b.size() / 5] ^= 0x10; }, UINT64_MAX},
    {"bit_flipped_late", [](Bytes& b) { b[b.size() * 4 / 5] ^= 0x02; }, UINT64_MAX},
    {"bytes_zeroed", [](Bytes& b) { std::fill(b.begin() + b.size() / 3, b.begin() + b.size() / 3 + 40, 0); },
     UINT64_MAX},
    {"longer_than_declared", [](Bytes&) {}, 777777},
};

class ParallelDecodeDamage : public ::testing::TestWithParam<Damage> {};

TEST_P(ParallelDecodeDamage, FailsAsOneThreadDoes) {
  const Bytes data = awkwardData(1000000, 30);
  for (Codec codec : {Codec::deflate, Codec::bzip2}) {
    Bytes in = codec == Codec::bzip2 ? bzip2Compress(data, 3) : zlibDeflate(data, 6);
    GetParam().apply(in);
    expectSame(codec, in, GetParam().limit, {4099, 150001});
  }
}

INSTANTIATE_TEST_SUITE_P(Damages, ParallelDecodeDamage, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

// One memory lent to member after member of every codec, sound and damaged, with chunk output
// caps from a few KiB up: arenas and block arrays left by one member serve the next, and a chunk
// that fills its cap leaves the rest to the walk; the output is still the one-thread decoder's.
TEST(ParallelDecodeMemory, KeptFromMemberToMemberAndCapped) {
  const Bytes data = awkwardData(400000, 40);
  Bytes truncated = zlibDeflate(data, 6);
  truncated.resize(truncated.size() * 2 / 3);
  Bytes flipped = bzip2Compress(data, 1);
  flipped[flipped.size() / 2] ^= 0x08;
  const std::pair<Codec, Bytes> members[] = {
      {Codec::deflate, zlibDeflate(data, 6)},
      {Codec::deflate64, sevenZip("Deflate64", data, "pd_memory64")},
      {Codec::bzip2, bzip2Compress(data, 1)},
      {Codec::deflate, truncated},
      {Codec::bzip2, flipped},
      {Codec::deflate, zlibDeflate(data, 1)},
  };
  zip::DecodeMemory memory;
  for (std::size_t cap : {std::size_t{0}, std::size_t{4097}, std::size_t{150001}}) {
    for (const auto& m : members) {
      SCOPED_TRACE("codec " + std::to_string(static_cast<int>(m.first)) + ", cap " + std::to_string(cap));
      ASSERT_FALSE(m.second.empty());
      const Decoded want = oneThread(m.first, m.second, UINT64_MAX);
      const Decoded got = parallel(m.first, m.second, UINT64_MAX, 3, 4099, 0, &memory, cap);
      EXPECT_EQ(got.result.status, want.result.status);
      EXPECT_EQ(got.result.crc32, want.result.crc32);
      EXPECT_TRUE(got.out == want.out);
    }
  }
}

}  // namespace

// A member that packs well gets chunks sized by its declared ratio (bzip2 down to a floor), a
// deflate member that packs very well goes to one thread; whatever size is declared, the output
// is the one-thread decoder's.
TEST(ParallelDecodeRatio, ChunksSizedByTheDeclaredSize) {
  Bytes data;
  for (unsigned i = 0; data.size() < (12u << 20); ++i) {
    const std::string line = "record " + std::to_string(i) + " of the nightly log: status " + (i % 97 ? "ok\n" : "fail\n");
    data.insert(data.end(), line.begin(), line.end());
  }
  const Bytes in = zlibDeflate(data, 6);
  ASSERT_GT(data.size() / in.size(), 10u);
  const std::uint64_t packed = in.size();
  for (std::uint64_t declared : {packed * 7, packed * 5, packed, std::uint64_t{data.size()}, std::uint64_t{UINT64_MAX}}) {
    SCOPED_TRACE("declared " + std::to_string(declared));
    expectSame(Codec::deflate, in, declared, {0});
  }
  const Bytes bz = bzip2Compress(Bytes(data.begin(), data.begin() + (4u << 20)), 9);
  for (std::uint64_t declared : {std::uint64_t{4u << 20}, std::uint64_t{UINT64_MAX}}) {
    SCOPED_TRACE("bzip2, declared " + std::to_string(declared));
    expectSame(Codec::bzip2, bz, declared, {0});
  }
}
