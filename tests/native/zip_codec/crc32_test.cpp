/*
 * Holds zip::crc32 to a published check value and to zlib's crc32 over varied lengths and start
 * addresses, then feeds its result back in as the seed to prove that piecewise use equals one
 * call.
 */
#include <gtest/gtest.h>

#include "codec_test_util.h"

namespace {

using namespace zip_test;

TEST(Crc32, KnownValues) {
  const std::string check = "123456789";
  EXPECT_EQ(zip::crc32(0, reinterpret_cast<const std::uint8_t*>(check.data()), check.size()), 0xCBF43926u);
  EXPECT_EQ(zip::crc32(0, nullptr, 0), 0u);
}

TEST(Crc32, AgreesWithZlibAtEveryLengthAndAlignment) {
  // The 64 spare bytes keep the longest read, 15 + 4096, inside the buffer.
  const Bytes data = randomData(4096 + 64, 41);
  for (std::size_t offset = 0; offset < 16; ++offset)
    for (std::size_t n : {0, 1, 7, 15, 16, 17, 31, 100, 255, 256, 257, 319, 320, 1000, 4096}) {
      const std::uint8_t* p = data.data() + offset;
      ASSERT_EQ(zip::crc32(0, p, n), ::crc32(0, p, static_cast<uInt>(n))) << offset << " " << n;
    }
}

TEST(Crc32, ContinuesAcrossPieces) {
  const Bytes data = randomData(100000, 42);
  std::uint32_t crc = 0;
  // Pieces run 1, 4, 13, 40 and so on, below 1238 bytes; min clips the last one.
  for (std::size_t at = 0, step = 1; at < data.size(); at += step, step = step * 3 % 1237 + 1)
    crc = zip::crc32(crc, data.data() + at, std::min(step, data.size() - at));
  EXPECT_EQ(crc, ::crc32(0, data.data(), static_cast<uInt>(data.size())));
}

}  // namespace
