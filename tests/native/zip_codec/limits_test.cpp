// The declared size is a hard ceiling for every method: an entry never grows past it.
#include <gtest/gtest.h>

#include "codec_test_util.h"

namespace {

using namespace zip_test;
using zip::DecodeStatus;

enum class Method { stored, deflate, deflate64, bzip2 };

struct Packed {
  Method method;
  Bytes data, packed;
};

// Packs each method's data once and shares it between the cases. The reference holds only until a
// call for another method grows the vector, so use it before calling again.
const Packed& sample(Method m) {
  static std::vector<Packed> cache;
  for (auto& p : cache)
    if (p.method == m) return p;
  Packed p{m, mixedData(700000, 51), {}};
  p.data.insert(p.data.end(), 100000, 'w');  // ends in long matches, so the ceiling falls inside one
  switch (m) {
    case Method::stored: p.packed = p.data; break;
    case Method::deflate: p.packed = zlibDeflate(p.data, 6); break;
    case Method::deflate64: {
      RawEntry e;
      // If 7z gives no entry, packed stays empty and the test stops at its ASSERT_FALSE.
      if (sevenZipEntry(p.data, "Deflate64", "limits", e)) p.packed = e.data;
      break;
    }
    case Method::bzip2: p.packed = bzip2Compress(p.data, 9); break;
  }
  cache.push_back(std::move(p));
  return cache.back();
}

Decoded decode(Method m, const Bytes& packed, std::uint64_t limit) {
  base::MemoryReader r(packed);
  base::VectorWriter w;
  Decoded d;
  switch (m) {
    // copyStored copies exactly the size it is given, so a limit above the input is clipped;
    // otherwise the larger case would end as truncated.
    case Method::stored: d.result = zip::copyStored(r, std::min<std::uint64_t>(limit, packed.size()), w); break;
    case Method::deflate: d.result = zip::inflate(r, packed.size(), w, limit, false); break;
    case Method::deflate64: d.result = zip::inflate(r, packed.size(), w, limit, true); break;
    case Method::bzip2: d.result = zip::bunzip2(r, packed.size(), w, limit); break;
  }
  d.out = std::move(w.bytes);
  return d;
}

struct LimitCase {
  Method method;
  const char* name;
  std::int64_t offset;  // limit = size + offset
};

class DeclaredSize : public ::testing::TestWithParam<LimitCase> {};

TEST_P(DeclaredSize, IsNeverExceeded) {
  const Packed& p = sample(GetParam().method);
  ASSERT_FALSE(p.packed.empty());
  const std::int64_t size = static_cast<std::int64_t>(p.data.size());
  // INT64_MIN stands for a limit of 0, since the table does not know the data size.
  const std::int64_t offset = GetParam().offset == INT64_MIN ? -size : GetParam().offset;
  const std::uint64_t limit = static_cast<std::uint64_t>(size + offset);
  Decoded d = decode(GetParam().method, p.packed, limit);
  // A low ceiling must still be filled to the last byte: one_short writes all but one byte and
  // only then reports tooLong.
  EXPECT_EQ(d.result.written, std::min<std::uint64_t>(limit, p.data.size()));
  EXPECT_EQ(d.out.size(), d.result.written);
  EXPECT_TRUE(std::equal(d.out.begin(), d.out.end(), p.data.begin()));
  EXPECT_EQ(d.result.crc32, ::crc32(0, d.out.data(), static_cast<uInt>(d.out.size())));
  if (GetParam().method == Method::stored) return;  // the caller gives copyStored its size
  // A declared size above the real one is no error to the decoder.
  EXPECT_EQ(d.result.status, offset < 0 ? DecodeStatus::tooLong : DecodeStatus::ok);
}

std::vector<LimitCase> limitCases() {
  std::vector<LimitCase> v;
  // Every method meets every offset. With -50001 the ceiling falls inside the final 100000 equal
  // bytes, with -400000 well before them.
  for (Method m : {Method::stored, Method::deflate, Method::deflate64, Method::bzip2})
    for (auto [name, offset] : {std::pair<const char*, std::int64_t>{"exact", 0}, {"larger", 4096},
                                {"one_short", -1}, {"in_the_runs", -50001}, {"half", -400000},
                                {"zero", INT64_MIN}})
      v.push_back({m, name, offset});
  return v;
}

std::string limitCaseName(const ::testing::TestParamInfo<LimitCase>& info) {
  // Indexed by the enum's value, so the order must follow Method.
  static const char* names[] = {"stored", "deflate", "deflate64", "bzip2"};
  return std::string(names[static_cast<int>(info.param.method)]) + "_" + info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Methods, DeclaredSize, ::testing::ValuesIn(limitCases()), limitCaseName);

TEST(CopyStored, ShortInputIsTruncated) {
  const Bytes data = randomData(1000, 52);
  base::MemoryReader r(data);
  base::VectorWriter w;
  auto res = zip::copyStored(r, 1500, w);
  EXPECT_EQ(res.status, DecodeStatus::truncated);
  // The bytes that did arrive are delivered, counted and covered by the CRC despite the failure.
  EXPECT_EQ(res.written, 1000u);
  EXPECT_EQ(res.crc32, ::crc32(0, data.data(), 1000));
}

}  // namespace
