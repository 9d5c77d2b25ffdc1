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
#include "fuzz/common/plain.h"

namespace {

// Past this both sides stop; a block is still decoded whole before its first byte comes out.
constexpr std::size_t kCap = 256 * 1024;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "bunzip2 fuzz: %s\n", what);
    std::abort();
  }
}

// libbz2's output goes to one buffer kept for the whole run.
struct Reference {
  bool accepted = false;
  bool overCap = false;
  std::size_t produced = 0;
  std::size_t consumed = 0;
  static std::uint8_t* out() {
    static std::vector<std::uint8_t> buf(kCap + 65536);
    return buf.data();
  }
  std::uint32_t crcOf(std::size_t n) const { return fuzzplain::crc32(0, out(), n); }
};

// libbz2's blocks of several MiB, kept for the next input instead of being mapped afresh.
// Each block carries its size in front.
std::vector<std::size_t*>& freeBlocks() {
  static auto* blocks = new std::vector<std::size_t*>;  // never destroyed: the blocks stay reachable
  return *blocks;
}

void* poolAlloc(void*, int n, int m) {
  std::size_t size = static_cast<std::size_t>(n) * static_cast<std::size_t>(m);
  auto& pool = freeBlocks();
  for (auto it = pool.begin(); it != pool.end(); ++it)
    if (**it == size) {
      std::size_t* block = *it;
      pool.erase(it);
      return block + 1;
    }
  auto* block = static_cast<std::size_t*>(std::malloc(size + sizeof(std::size_t)));
  if (!block) return nullptr;
  *block = size;
  return block + 1;
}

void poolFree(void*, void* p) {
  if (!p) return;
  std::size_t* block = static_cast<std::size_t*>(p) - 1;
  auto& pool = freeBlocks();
  if (pool.size() >= 16) {
    std::free(block);
    return;
  }
  pool.push_back(block);
}

bool streamHeader(const std::uint8_t* p, std::size_t n) {
  return n >= 4 && p[0] == 'B' && p[1] == 'Z' && p[2] == 'h' && p[3] >= '1' && p[3] <= '9';
}

Reference libbz2(const std::uint8_t* data, std::size_t size) {
  Reference r;
  std::size_t pos = 0;
  for (bool first = true;; first = false) {
    if (!streamHeader(data + pos, size - pos)) {
      r.accepted = !first;
      return r;
    }
    bz_stream s{};
    s.bzalloc = poolAlloc;
    s.bzfree = poolFree;
    BZ2_bzDecompressInit(&s, 0, 0);
    s.next_in = const_cast<char*>(reinterpret_cast<const char*>(data + pos));
    s.avail_in = static_cast<unsigned>(size - pos);
    int rc;
    do {
      s.next_out = reinterpret_cast<char*>(Reference::out() + r.produced);
      s.avail_out = 65536;
      rc = BZ2_bzDecompress(&s);
      r.produced += 65536 - s.avail_out;
      if (r.produced > kCap) {
        r.overCap = true;
        r.produced = kCap;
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using zip::bzip2_detail::Failure;
  Reference ref = libbz2(data, size);
  base::MemoryReader reader(data, size);
  fuzzplain::Crc32Sink sink;
  sink.mark = ref.produced;
  Failure why = Failure::none;
  zip::DecodeResult ours = zip::bzip2_detail::bunzip2(reader, size, sink, kCap, &why);
  check(ours.written == sink.total && ours.written <= kCap, "written count");
  check(ours.crc32 == sink.crc, "crc of the output");

  const bool ourChoice = ours.status == zip::DecodeStatus::corrupt &&
                         (why == Failure::randomised || why == Failure::oversubscribed || why == Failure::brokenLinks);
  const bool samePrefix = ours.written <= ref.produced ? ours.crc32 == ref.crcOf(ours.written)
                                                       : sink.crcAtMark == ref.crcOf(ref.produced);
  check(samePrefix, "bytes differ from libbz2");
  if (ourChoice) return 0;
  if (ref.overCap) {
    check(ours.status == zip::DecodeStatus::tooLong && ours.written == kCap, "libbz2 went past the cap");
  } else if (ref.accepted) {
    check(ours.status == zip::DecodeStatus::ok, "libbz2 accepted, we did not");
    check(ours.written == ref.produced, "output differs from libbz2");
    check(ours.consumed == ref.consumed, "end of data differs");
  } else {
    check(ours.status != zip::DecodeStatus::ok, "libbz2 refused, we accepted");
  }
  return 0;
}
