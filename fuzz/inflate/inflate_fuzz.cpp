// Our inflate against zlib on every input: whatever zlib accepts we must accept with the same bytes
// and the same end of stream; whatever zlib refuses we must refuse. A plain reference inflater is
// held to the same on a share of the inputs, which is what lets the deflate64 fuzzer trust it.
// Outputs are compared by length and CRC-32; zlib's output sits in one buffer kept for the run.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "archivers/core/zip/decoders.h"
#include "fuzz/common/plain.h"
#include "reference_inflate.h"

namespace {

// Four times the deflate64 window: enough for every distance, short enough to stay quick.
constexpr std::size_t kCap = 256 * 1024;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "inflate fuzz: %s\n", what);
    std::abort();
  }
}

struct Zlib {
  bool accepted = false;
  bool overCap = false;
  std::size_t produced = 0;  // bytes in out(), at most kCap
  std::size_t consumed = 0;
  std::uint32_t crcOf(std::size_t n) const { return static_cast<std::uint32_t>(::crc32(0, out(), static_cast<uInt>(n))); }
  static std::uint8_t* out() {
    static std::vector<std::uint8_t> buf(kCap + 1);
    return buf.data();
  }
};

Zlib zlibInflate(const std::uint8_t* data, std::size_t size) {
  Zlib z;
  z_stream s{};
  inflateInit2(&s, -15);
  s.next_in = const_cast<Bytef*>(data);
  s.avail_in = static_cast<uInt>(size);
  s.next_out = Zlib::out();
  s.avail_out = static_cast<uInt>(kCap + 1);
  int rc = inflate(&s, Z_FINISH);
  z.accepted = rc == Z_STREAM_END;
  z.overCap = s.total_out > kCap;
  z.produced = z.overCap ? kCap : s.total_out;
  z.consumed = s.total_in;
  inflateEnd(&s);
  return z;
}

// A fixed share of the inputs (the same ones every run) also go through the reference.
bool referenceTurn(const std::uint8_t* data, std::size_t size) {
  return (fuzzplain::crc32(0, data, size) & 7) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Zlib z = zlibInflate(data, size);
  base::MemoryReader reader(data, size);
  fuzzplain::Crc32Sink sink;
  sink.mark = z.produced;
  zip::DecodeResult ours = zip::inflate(reader, size, sink, kCap, false);
  check(ours.written == sink.total && ours.written <= kCap, "written count");
  check(ours.crc32 == sink.crc, "crc of the output");
  check(ours.consumed <= size, "consumed count");

  if (z.overCap) {
    check(ours.status == zip::DecodeStatus::tooLong, "zlib went past the cap, we did not stop");
    check(ours.written == kCap && z.crcOf(kCap) == ours.crc32, "bytes up to the cap");
  } else if (z.accepted) {
    check(ours.status == zip::DecodeStatus::ok, "zlib accepted, we did not");
    check(ours.written == z.produced && ours.crc32 == z.crcOf(z.produced), "bytes differ from zlib");
    check(ours.consumed == z.consumed, "end of stream differs from zlib");
  } else {
    check(ours.status != zip::DecodeStatus::ok, "zlib refused, we accepted");
    bool same = ours.written <= z.produced ? ours.crc32 == z.crcOf(ours.written) : sink.crcAtMark == z.crcOf(z.produced);
    check(same, "output before the error differs from zlib");
  }

  if (referenceTurn(data, size)) {
    reference::Inflater ref(data, size, false, kCap);
    reference::Verdict v = ref.run();
    if (!z.overCap) {
      check((v == reference::Verdict::ok) == z.accepted, "reference disagrees with zlib");
      if (v == reference::Verdict::ok)
        check(ref.size() == z.produced && ref.crc() == z.crcOf(z.produced) && ref.consumedBytes() == z.consumed,
              "reference bytes");
    }
  }

  // The ceiling cuts exactly where asked.
  if (ours.status == zip::DecodeStatus::ok && ours.written > 0) {
    base::MemoryReader again(data, size);
    fuzzplain::Crc32Sink half;
    zip::DecodeResult cut = zip::inflate(again, size, half, ours.written / 2, false);
    check(cut.status == zip::DecodeStatus::tooLong && half.total == ours.written / 2 &&
              half.crc == z.crcOf(ours.written / 2),
          "declared size ceiling");
  }
  return 0;
}
