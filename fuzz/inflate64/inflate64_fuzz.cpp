// deflate64 has no zlib to compare with: the plain reference inflater is the judge (it is itself
// held against zlib by the inflate fuzzer). Same verdict, same bytes, same end of stream.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../inflate/reference_inflate.h"
#include "archivers/core/zip/decoders.h"
#include "fuzz/common/plain.h"

namespace {

// Four times the 64 KiB window: every distance, and still quick.
constexpr std::size_t kCap = 256 * 1024;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "inflate64 fuzz: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  reference::Inflater ref(data, size, true, kCap);
  reference::Verdict v = ref.run();

  base::MemoryReader reader(data, size);
  fuzzplain::Crc32Sink sink;
  sink.mark = ref.size();
  zip::DecodeResult ours = zip::inflate(reader, size, sink, kCap, true);
  check(ours.written == sink.total && ours.written <= kCap, "written count");
  check(ours.crc32 == sink.crc, "crc of the output");

  check((v == reference::Verdict::ok) == (ours.status == zip::DecodeStatus::ok), "verdict differs");
  check((v == reference::Verdict::tooLong) == (ours.status == zip::DecodeStatus::tooLong), "ceiling differs");
  const std::size_t theirs = ref.size();
  const bool same = ours.written <= theirs ? ours.crc32 == fuzzplain::crc32(0, ref.data(), ours.written)
                                           : sink.crcAtMark == ref.crc();
  check(same, "bytes differ");
  if (v == reference::Verdict::ok || v == reference::Verdict::tooLong) check(theirs == ours.written, "lengths differ");
  if (v == reference::Verdict::ok) check(ours.consumed == ref.consumedBytes(), "end of stream differs");
  return 0;
}
