// Our inflate against zlib on every input: whatever zlib accepts we must accept with the same bytes
// and the same end of stream; whatever zlib refuses we must refuse. A plain reference inflater is
// held to the same, which is what lets the deflate64 fuzzer trust it.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "archivers/core/zip/decoders.h"
#include "reference_inflate.h"

namespace {

constexpr std::size_t kCap = 1 << 20;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "inflate fuzz: %s\n", what);
    std::abort();
  }
}

struct Zlib {
  bool accepted = false;
  bool overCap = false;
  std::vector<std::uint8_t> out;
  std::size_t consumed = 0;
};

Zlib zlibInflate(const std::uint8_t* data, std::size_t size) {
  Zlib z;
  z_stream s{};
  inflateInit2(&s, -15);
  s.next_in = const_cast<Bytef*>(data);
  s.avail_in = static_cast<uInt>(size);
  std::vector<std::uint8_t> buf(kCap + 1);
  s.next_out = buf.data();
  s.avail_out = static_cast<uInt>(buf.size());
  int rc = inflate(&s, Z_FINISH);
  z.accepted = rc == Z_STREAM_END;
  z.overCap = s.total_out > kCap;
  z.out.assign(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(s.total_out));
  z.consumed = s.total_in;
  inflateEnd(&s);
  return z;
}

bool prefixOfOther(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  base::MemoryReader reader(data, size);
  base::VectorWriter writer;
  zip::DecodeResult ours = zip::inflate(reader, size, writer, kCap, false);
  check(ours.written == writer.bytes.size() && ours.written <= kCap, "written count");
  check(ours.crc32 == zip::crc32(0, writer.bytes.data(), writer.bytes.size()), "crc of the output");
  check(ours.consumed <= size, "consumed count");

  Zlib z = zlibInflate(data, size);
  if (z.overCap) {
    check(ours.status == zip::DecodeStatus::tooLong, "zlib went past the cap, we did not stop");
    check(prefixOfOther(writer.bytes, z.out) && writer.bytes.size() == kCap, "bytes up to the cap");
  } else if (z.accepted) {
    check(ours.status == zip::DecodeStatus::ok, "zlib accepted, we did not");
    check(writer.bytes == z.out, "bytes differ from zlib");
    check(ours.consumed == z.consumed, "end of stream differs from zlib");
  } else {
    check(ours.status != zip::DecodeStatus::ok, "zlib refused, we accepted");
    check(prefixOfOther(writer.bytes, z.out), "output before the error differs from zlib");
  }

  reference::Inflater ref(data, size, false, kCap);
  reference::Verdict v = ref.run();
  if (!z.overCap) {
    check((v == reference::Verdict::ok) == z.accepted, "reference disagrees with zlib");
    if (v == reference::Verdict::ok) check(ref.out == z.out && ref.consumedBytes() == z.consumed, "reference bytes");
  }

  // The ceiling cuts exactly where asked.
  if (ours.status == zip::DecodeStatus::ok && ours.written > 0) {
    base::MemoryReader again(data, size);
    base::VectorWriter half;
    zip::DecodeResult cut = zip::inflate(again, size, half, ours.written / 2, false);
    check(cut.status == zip::DecodeStatus::tooLong && half.bytes.size() == ours.written / 2 &&
              prefixOfOther(half.bytes, writer.bytes),
          "declared size ceiling");
  }
  return 0;
}
