// Our bzip2 decoder against libbz2, streams concatenated the way the bzip2 tool reads them.
// We refuse three things libbz2 takes: the obsolete randomised blocks, over-subscribed Huffman codes
// and blocks whose links are not one cycle (no encoder writes those); everything else must match
// byte for byte.
#include <bzlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "archivers/core/zip/bunzip2_detail.h"

namespace {

constexpr std::size_t kCap = 1 << 20;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "bunzip2 fuzz: %s\n", what);
    std::abort();
  }
}

struct Reference {
  bool accepted = false;
  bool overCap = false;
  std::vector<std::uint8_t> out;
  std::size_t consumed = 0;
};

bool streamHeader(const std::uint8_t* p, std::size_t n) {
  return n >= 4 && p[0] == 'B' && p[1] == 'Z' && p[2] == 'h' && p[3] >= '1' && p[3] <= '9';
}

Reference libbz2(const std::uint8_t* data, std::size_t size) {
  Reference r;
  std::size_t pos = 0;
  std::vector<char> buf(65536);
  for (bool first = true;; first = false) {
    if (!streamHeader(data + pos, size - pos)) {
      r.accepted = !first;
      return r;
    }
    bz_stream s{};
    BZ2_bzDecompressInit(&s, 0, 0);
    s.next_in = const_cast<char*>(reinterpret_cast<const char*>(data + pos));
    s.avail_in = static_cast<unsigned>(size - pos);
    int rc;
    do {
      s.next_out = buf.data();
      s.avail_out = static_cast<unsigned>(buf.size());
      rc = BZ2_bzDecompress(&s);
      r.out.insert(r.out.end(), buf.data(), buf.data() + (buf.size() - s.avail_out));
      if (r.out.size() > kCap) {
        r.overCap = true;
        r.out.resize(kCap);
        BZ2_bzDecompressEnd(&s);
        return r;
      }
    } while (rc == BZ_OK && (s.avail_in > 0 || s.avail_out == 0));
    std::size_t used = (size - pos) - s.avail_in;
    BZ2_bzDecompressEnd(&s);
    if (rc != BZ_STREAM_END) return r;
    pos += used;
    r.consumed = pos;
  }
}

bool prefixOfOther(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using zip::bzip2_detail::Failure;
  base::MemoryReader reader(data, size);
  base::VectorWriter writer;
  Failure why = Failure::none;
  zip::DecodeResult ours = zip::bzip2_detail::bunzip2(reader, size, writer, kCap, &why);
  check(ours.written == writer.bytes.size() && ours.written <= kCap, "written count");
  check(ours.crc32 == zip::crc32(0, writer.bytes.data(), writer.bytes.size()), "crc of the output");

  Reference ref = libbz2(data, size);
  const bool ourChoice = ours.status == zip::DecodeStatus::corrupt &&
                         (why == Failure::randomised || why == Failure::oversubscribed || why == Failure::brokenLinks);
  check(prefixOfOther(writer.bytes, ref.out), "bytes differ from libbz2");
  if (ourChoice) return 0;
  if (ref.overCap) {
    check(ours.status == zip::DecodeStatus::tooLong && writer.bytes.size() == kCap, "libbz2 went past the cap");
  } else if (ref.accepted) {
    check(ours.status == zip::DecodeStatus::ok, "libbz2 accepted, we did not");
    check(writer.bytes == ref.out, "output differs from libbz2");
    check(ours.consumed == ref.consumed, "end of data differs");
  } else {
    check(ours.status != zip::DecodeStatus::ok, "libbz2 refused, we accepted");
  }
  return 0;
}
