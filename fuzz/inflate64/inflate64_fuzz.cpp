// deflate64 has no zlib to compare with: the plain reference inflater is the judge (it is itself
// held against zlib by the inflate fuzzer). Same verdict, same bytes, same end of stream.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../inflate/reference_inflate.h"
#include "archivers/core/zip/decoders.h"

namespace {

constexpr std::size_t kCap = 1 << 20;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "inflate64 fuzz: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  base::MemoryReader reader(data, size);
  base::VectorWriter writer;
  zip::DecodeResult ours = zip::inflate(reader, size, writer, kCap, true);
  check(ours.written == writer.bytes.size() && ours.written <= kCap, "written count");
  check(ours.crc32 == zip::crc32(0, writer.bytes.data(), writer.bytes.size()), "crc of the output");

  reference::Inflater ref(data, size, true, kCap);
  reference::Verdict v = ref.run();
  check((v == reference::Verdict::ok) == (ours.status == zip::DecodeStatus::ok), "verdict differs");
  check((v == reference::Verdict::tooLong) == (ours.status == zip::DecodeStatus::tooLong), "ceiling differs");
  std::size_t n = ref.out.size() < writer.bytes.size() ? ref.out.size() : writer.bytes.size();
  for (std::size_t i = 0; i < n; ++i) check(ref.out[i] == writer.bytes[i], "bytes differ");
  if (v == reference::Verdict::ok || v == reference::Verdict::tooLong)
    check(ref.out.size() == writer.bytes.size(), "lengths differ");
  if (v == reference::Verdict::ok) check(ours.consumed == ref.consumedBytes(), "end of stream differs");
  return 0;
}
