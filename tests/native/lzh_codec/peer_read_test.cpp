// Streams we write, at each method and effort, wrapped in the plainest archive (one level-0
// header), come out of lhasa, bsdtar, 7z and jlha byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <tuple>

#include "archivers/core/lzh/codec.h"
#include "test_support.h"

namespace {

using lzhtest::Bytes;

Bytes levelZeroArchive(const char* method, const Bytes& packed, const Bytes& original, std::uint16_t crc) {
  const std::string name = "data.bin";
  Bytes h;
  h.push_back(0);  // header size, set below
  h.push_back(0);  // checksum, set below
  h.insert(h.end(), method, method + 5);
  auto le32 = [&](std::uint32_t v) {
    for (int k = 0; k < 4; ++k) h.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
  };
  le32(static_cast<std::uint32_t>(packed.size()));
  le32(static_cast<std::uint32_t>(original.size()));
  le32(0x5A210000);  // an MS-DOS date in 2025
  h.push_back(0x20);
  h.push_back(0);
  h.push_back(static_cast<std::uint8_t>(name.size()));
  h.insert(h.end(), name.begin(), name.end());
  h.push_back(static_cast<std::uint8_t>(crc));
  h.push_back(static_cast<std::uint8_t>(crc >> 8));
  h[0] = static_cast<std::uint8_t>(h.size() - 2);
  unsigned sum = 0;
  for (std::size_t i = 2; i < h.size(); ++i) sum += h[i];
  h[1] = static_cast<std::uint8_t>(sum);
  h.insert(h.end(), packed.begin(), packed.end());
  h.push_back(0);  // end of archive
  return h;
}

// Extracts our stream of `data` with a peer command ('@' stands for the archive); returns
// what came out.
void peerReads(lzh::Method method, lzh::Effort effort, const char* peer, const Bytes& data) {
  base::MemoryReader in(data);
  base::VectorWriter packed;
  lzh::EncodeOptions options;
  options.threads = 3;
  lzh::EncodeResult r = lzh::encode(method, effort, in, packed, options);
  ASSERT_EQ(lzh::CodecStatus::ok, r.status);

  std::string dir = lzhtest::tempDir();
  lzhtest::writeFile(dir + "/a.lzh", levelZeroArchive(lzh::methodId(method), packed.bytes, data, r.crc16));
  std::string cmd = std::string(peer);
  std::string::size_type at = cmd.find('@');
  cmd.replace(at, 1, dir + "/a.lzh");
  int status = lzhtest::run("cd " + dir + " && " + cmd + " > out.bin 2>err.txt");
  Bytes out = lzhtest::readFile(dir + "/out.bin");
  lzhtest::run("rm -rf " + dir);
  EXPECT_EQ(0, status) << cmd;
  EXPECT_TRUE(out == data) << cmd << ": " << out.size() << " bytes";
}

const char* const kPeers[] = {"lhasa pq @", "bsdtar -xOf @", "7z e -so @", "jlha xqf @ >/dev/null && cat data.bin"};

using Param = std::tuple<lzh::Method, lzh::Effort, const char*>;

class PeersRead : public ::testing::TestWithParam<Param> {};

TEST_P(PeersRead, OurStreams) {
  auto [method, effort, peer] = GetParam();
  // Past one piece of the fast effort's threads: the join between pieces is read too.
  Bytes data = lzhtest::textBytes(400000, 21);
  Bytes bin = lzhtest::binaryBytes(300000, 22);
  data.insert(data.end(), bin.begin(), bin.end());
  peerReads(method, effort, peer, data);
}

// The table forms degenerate inputs bring: a lone literal (one-symbol tables), two literals
// (one temporary code), one run, and blocks made of nothing but the longest match (the
// maximum effort's blocks after the first, on a long run).
class PeersReadSmall : public ::testing::TestWithParam<std::tuple<int, const char*>> {};

TEST_P(PeersReadSmall, OurStreams) {
  auto [which, peer] = GetParam();
  if (which == 3) return peerReads(lzh::Method::lh7, lzh::Effort::maximum, peer, Bytes(600000, 0));
  Bytes data = which == 0 ? Bytes{'q'} : which == 1 ? Bytes{0, 1, 1, 0, 1} : Bytes(5000, 'a');
  peerReads(lzh::Method::lh5, lzh::Effort::fast, peer, data);
}

INSTANTIATE_TEST_SUITE_P(Peers, PeersReadSmall, ::testing::Combine(::testing::Values(0, 1, 2, 3), ::testing::ValuesIn(kPeers)),
                         [](const ::testing::TestParamInfo<std::tuple<int, const char*>>& i) {
                           std::string p(std::get<1>(i.param));
                           return std::to_string(std::get<0>(i.param)) + "_" + p.substr(0, p.find(' '));
                         });

std::string name(const ::testing::TestParamInfo<Param>& i) {
  auto [method, effort, peer] = i.param;
  std::string p(peer);
  return std::string(lzh::methodId(method) + 1, 3) + (effort == lzh::Effort::fast ? "_fast_" : "_max_") +
         p.substr(0, p.find(' '));
}

INSTANTIATE_TEST_SUITE_P(Peers, PeersRead,
                         ::testing::Combine(::testing::Values(lzh::Method::lh5, lzh::Method::lh6, lzh::Method::lh7),
                                            ::testing::Values(lzh::Effort::fast, lzh::Effort::maximum),
                                            ::testing::ValuesIn(kPeers)),
                         name);

}  // namespace
