#include "archivers/core/crc_combine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "archivers/core/lzh/codec.h"
#include "archivers/core/zip/decoders.h"

namespace {

std::vector<std::uint8_t> sample(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  std::mt19937 rng(1234);
  for (auto& b : v) b = static_cast<std::uint8_t>(rng());
  return v;
}

// Every split point (empty parts, one byte, odd lengths, powers of two and around them, a
// second part of over a MiB) gives the one-shot CRC of the whole.
TEST(CrcCombine, AnySplitGivesTheOneShotCrc) {
  const std::vector<std::uint8_t> data = sample((std::size_t{1} << 20) + 4099);
  const std::size_t n = data.size();
  const std::uint16_t whole16 = lzh::crc16(0, data.data(), n);
  const std::uint32_t whole32 = zip::crc32(0, data.data(), n);
  for (std::size_t split : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{15}, std::size_t{16},
                            std::size_t{17}, std::size_t{255}, std::size_t{4096}, std::size_t{65535},
                            std::size_t{65536}, std::size_t{1} << 20, n - 1, n}) {
    SCOPED_TRACE(split);
    const std::uint8_t* p = data.data();
    EXPECT_EQ(whole16, archivers::crc16Combine(lzh::crc16(0, p, split), lzh::crc16(0, p + split, n - split), n - split));
    EXPECT_EQ(whole32, archivers::crc32Combine(zip::crc32(0, p, split), zip::crc32(0, p + split, n - split), n - split));
  }
}

// Many parts folded in one by one, as the chunks of a member are.
TEST(CrcCombine, FoldsManyParts) {
  const std::vector<std::uint8_t> data = sample(300007);
  std::uint16_t c16 = 0;
  std::uint32_t c32 = 0;
  for (std::size_t at = 0, len = 1; at < data.size(); at += len, len = len * 3 + 7) {
    const std::size_t take = std::min(len, data.size() - at);
    c16 = archivers::crc16Combine(c16, lzh::crc16(0, data.data() + at, take), take);
    c32 = archivers::crc32Combine(c32, zip::crc32(0, data.data() + at, take), take);
  }
  EXPECT_EQ(lzh::crc16(0, data.data(), data.size()), c16);
  EXPECT_EQ(zip::crc32(0, data.data(), data.size()), c32);
}

}  // namespace
