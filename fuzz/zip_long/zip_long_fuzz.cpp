// ZIP archives of long and of many members, spelled out by the input (see fuzz/common/program.h),
// tested or extracted by the engine with its decoding threads. The members are deflated by
// zlib, which is quick and not under test; headers may lie about sizes, CRC and method.
//
// Input: one byte of options, then members until the input ends, each one header byte
//   bits 0-1  method: stored, deflate (fast), deflate (best), a deflate stream called deflate64
//   bit 2     wrong CRC              bit 3  size one too large in both headers
//   bit 4     sizes in a data descriptor after the data
//   bit 5     the name follows (one length byte, then the bytes)
//   bit 6     a folder
//   bit 7     long: stored up to 8 KiB (past the 4 KiB the engine is told to read at a time),
//             deflate in stored blocks up to 24 KiB or (best) in Huffman-only blocks up to 80 KiB:
//             past the size that is decoded in parallel chunks
// followed by the member's steps. Options: bit 0 extract (else test), bit 1 one thread (else
// four), bit 2 without folders (and, extracting, long members on threads of the call's own),
// bit 3 zlib's long blocks (else short ones, and a candidate block start is confirmed by 4K
// symbols), bits 4-6 the scale k: the members together make at most 256 << k bytes (but 96 KiB
// at k = 7), bit 7 the inflater reads 4 KiB at a time (else its 128 KiB), so that the bytes a
// chunk stood on are passed over unread, and candidates are confirmed by 4K symbols. The
// engine is told to change shape at a 512th to a 1024th of its own sizes (kShape), so that
// members of a few KiB take the paths of members of MiBs. Most inputs stay small and quick;
// the long paths take a corpus entry that asks for them.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "archivers/core/worker_pool.h"
#include "archivers/core/zip/extract.h"
#include "fuzz/common/memory_fs.h"
#include "fuzz/common/program.h"

namespace {

// Members from 4 KiB are decoded on the calling thread, from 8 KiB in chunks of 8 KiB on
// several threads, read 4 KiB at a time. The chunk decoders' search and trial decoding cost
// about nine times a member's length whatever the chunk size, so small members are what keeps
// this cheap; the chunks stay at 8 KiB so that a Huffman-only chunk (at most 8:1) can pass the
// 32 KiB window.
const zip::ExtractOptions::Shape kShape{4u << 10, 8u << 10, 8u << 10, 4u << 10};
// A candidate block start confirmed by 4K symbols: the default room (a stored block and more)
// makes each chunk's trial decode run through the next eight chunks. Long blocks without options
// bit 7 keep the default, so that a trial's room still grows.
constexpr std::size_t kShortTrialSymbols = 4u << 10;
// With options bit 7, input read a chunk's half at a time: a chunk's bytes are never all in the
// inflater's buffer when it takes the chunk.
constexpr std::size_t kSmallInBuffer = 4u << 10;
// Past the calling-thread size, and (for long members, whose packed size follows the content
// or an eighth of it) past the parallel one.
constexpr std::size_t kMemberLimit = (4u << 10) + 2048;
constexpr std::size_t kStoredBlocksLimit = (16u << 10) + 8192;
// At 8:1 a chunk's output passes the 32 KiB window.
constexpr std::size_t kHuffmanOnlyLimit = 80u << 10;
constexpr std::size_t kLongStoredLimit = 8u << 10;
constexpr std::size_t kArchiveLimit = 96u << 10;
constexpr std::size_t kMaxMembers = 200;

void check(bool ok) {
  if (!ok) std::abort();
}

void put16(std::vector<std::uint8_t>& v, unsigned x) {
  v.push_back(static_cast<std::uint8_t>(x));
  v.push_back(static_cast<std::uint8_t>(x >> 8));
}
void put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  put16(v, x & 0xFFFF);
  put16(v, x >> 16);
}

// Raw deflate with one zlib stream per level (0, 1, 9) and block length, kept for the whole run.
// zlib's blocks are up to 16K symbols or 64 KiB stored; the short ones (512 symbols, or about
// 1 KiB stored, as zlib ends a stored block where the room for output ends) leave a block start
// to find in most chunks of a member decoded in parallel.
// Level -1 is Huffman-only blocks (no matches).
void deflateInto(const std::vector<std::uint8_t>& in, int level, bool shortBlocks, std::vector<std::uint8_t>& out) {
  static z_stream streams[8];
  static bool ready[8];
  const int i = (level == 0 ? 0 : level == 1 ? 1 : level == 9 ? 2 : 3) + (shortBlocks ? 4 : 0);
  z_stream& s = streams[i];
  if (!ready[i]) {
    deflateInit2(&s, level < 0 ? 9 : level, Z_DEFLATED, -15, shortBlocks ? 3 : 8,
                 level < 0 ? Z_HUFFMAN_ONLY : Z_DEFAULT_STRATEGY);
    ready[i] = true;
  } else {
    deflateReset(&s);
  }
  out.resize(deflateBound(&s, static_cast<uLong>(in.size())));
  s.next_in = const_cast<Bytef*>(in.data());
  s.avail_in = static_cast<uInt>(in.size());
  s.next_out = out.data();
  const std::size_t step = level == 0 && shortBlocks ? 1024 : out.size();
  for (int rc = Z_OK; rc == Z_OK;) {
    s.avail_out = static_cast<uInt>(std::min<std::size_t>(step, out.size() - s.total_out));
    rc = deflate(&s, Z_FINISH);
  }
  out.resize(s.total_out);
}

std::uint32_t zlibCrc(std::uint32_t crc, const std::uint8_t* p, std::size_t n) {
  return static_cast<std::uint32_t>(::crc32(crc, p, static_cast<uInt>(n)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  fuzzprogram::Reader in(data, size);
  const std::uint8_t options = in.byte();

  static std::vector<std::uint8_t> archive, central, packed;
  static fuzzprogram::Content content;
  archive.clear();
  central.clear();
  std::set<std::pair<std::uint64_t, std::uint32_t>> landed;  // (size, CRC) a header announces
  std::size_t files = 0, members = 0;
  bool allSound = true;
  const unsigned scale = (options >> 4) & 7;
  const bool smallReads = options & 0x80;
  const bool longBlocks = options & 8;
  const std::size_t archiveLimit = scale == 7 ? kArchiveLimit : std::size_t(256) << scale;
  std::size_t made = 0;
  for (; !in.done() && members < kMaxMembers && made < archiveLimit; ++members) {
    const std::uint8_t h = in.byte();
    std::string name;
    if (h & 0x20) {
      name = in.text(in.byte() & 31);
    } else {
      name = "d" + std::to_string(members % 3) + "/m" + std::to_string(members) + ".bin";
    }
    const bool folder = h & 0x40;
    if (folder && !(h & 0x20)) name += "/";
    const unsigned kind = h & 3;
    const bool longMember = h & 0x80;
    const std::size_t memberLimit = !longMember ? kMemberLimit
                                    : kind == 0  ? kLongStoredLimit
                                    : kind == 2  ? kHuffmanOnlyLimit
                                                 : kStoredBlocksLimit;
    fuzzprogram::readMember(in, content, 32768, std::min(memberLimit, archiveLimit - made));
    made += content.bytes.size();
    if (folder) content.clear();

    std::uint16_t method = 0;
    if (kind == 0 || folder) {
      packed = content.bytes;
    } else {
      const int level = !longMember ? (kind == 2 ? 9 : 1) : kind == 2 ? -1 : 0;
      deflateInto(content.bytes, level, !longBlocks, packed);
      method = kind == 3 ? 9 : 8;
    }
    std::uint32_t crc = zlibCrc(0, content.bytes.data(), content.bytes.size());
    std::uint32_t original = static_cast<std::uint32_t>(content.bytes.size());
    allSound &= kind != 3 && !(h & 0x2C);
    if (h & 4) crc ^= 0x5A5A5A5A;
    if (h & 8) ++original;
    const bool descriptor = h & 0x10;
    if (!folder) {
      landed.insert({original, crc});
      ++files;
    }

    const std::uint32_t offset = static_cast<std::uint32_t>(archive.size());
    auto fields = [&](std::vector<std::uint8_t>& v, bool local) {
      put16(v, 20);                      // version needed
      put16(v, descriptor ? 0x0008 : 0);  // flags
      put16(v, method);
      put16(v, 0x6000);  // time
      put16(v, 0x5A21);  // date
      const bool hide = local && descriptor;
      put32(v, hide ? 0 : crc);
      put32(v, hide ? 0 : static_cast<std::uint32_t>(packed.size()));
      put32(v, hide ? 0 : original);
      put16(v, static_cast<unsigned>(name.size()));
      put16(v, 0);  // extra
    };
    put32(archive, 0x04034B50);
    fields(archive, true);
    archive.insert(archive.end(), name.begin(), name.end());
    archive.insert(archive.end(), packed.begin(), packed.end());
    if (descriptor) {
      put32(archive, 0x08074B50);
      put32(archive, crc);
      put32(archive, static_cast<std::uint32_t>(packed.size()));
      put32(archive, original);
    }
    put32(central, 0x02014B50);
    put16(central, 0x0314);  // made by: Unix
    fields(central, false);
    put16(central, 0);  // comment
    put16(central, 0);  // disk
    put16(central, 0);  // internal attributes
    put32(central, folder ? (0x41EDu << 16) | 0x10 : 0x81A4u << 16);
    put32(central, offset);
    central.insert(central.end(), name.begin(), name.end());
  }
  const std::uint32_t cdOffset = static_cast<std::uint32_t>(archive.size());
  archive.insert(archive.end(), central.begin(), central.end());
  put32(archive, 0x06054B50);
  put16(archive, 0);
  put16(archive, 0);
  put16(archive, static_cast<unsigned>(members));
  put16(archive, static_cast<unsigned>(members));
  put32(archive, static_cast<std::uint32_t>(central.size()));
  put32(archive, cdOffset);
  put16(archive, 0);

  fuzzfs::MemoryFileSystem fs("archive.zip", archive.data(), archive.size(), 64u << 20, zlibCrc);
  zip::ExtractOptions opt;
  opt.destination = "dest";
  opt.testOnly = !(options & 1);
  opt.threads = (options & 2) ? 1 : 4;
  // Threads started once, as a caller that reads many archives lends them; extraction without
  // folders starts its own, as a single call does.
  static archivers::WorkerPool longMemberPool(4);
  opt.junkPaths = options & 4;
  if (opt.testOnly || !opt.junkPaths) opt.longMemberPool = &longMemberPool;
  opt.overwrite = zip::OverwriteMode::always;
  opt.shape = kShape;
  if (smallReads || !longBlocks) opt.shape.trialSymbols = kShortTrialSymbols;
  if (smallReads) opt.shape.inBuffer = kSmallInBuffer;
  fuzzfs::YesToAll callbacks;
  zip::ExtractReport report = zip::extractArchive(fs, "archive.zip", opt, callbacks);

  // A sound archive tests and extracts whole; whatever lands is the size and CRC of a header.
  if (allSound && !opt.junkPaths) check(report.result == 0 && report.failed == 0 && report.done >= files);
  for (const auto& [path, node] : fs.nodes()) {
    if (node->directory) continue;
    check(!opt.testOnly && node->inOrder);
    check(landed.count({node->size, node->checksum}) == 1);
  }
  return 0;
}
