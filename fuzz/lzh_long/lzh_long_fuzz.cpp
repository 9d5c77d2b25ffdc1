// Archives of long and of many members, spelled out by the input (see fuzz/common/program.h),
// tested or extracted through the archive layer with its worker threads, its read-ahead and
// its large reads. The members' streams are written straight from the program's tokens, so a
// member of several MiB costs little to make; headers may lie about sizes, CRC and method.
//
// Input: one byte of options, then members until the input ends, each one header byte
//   bits 0-2  method: lh5, lh6, lh7, lh0 (stored), lh4, a folder, lh5 written as lh7, unknown
//   bit 3     wrong CRC             bit 4  original size one off (then one more byte: +1 or -1)
//   bit 5     packed size one short bit 6  the name follows (one length byte, then the bytes)
//   bit 7     read-only and hidden
// followed by the member's steps. Options: bit 0 extract (else test), bit 1 one thread (else
// four, and two for long members), bit 2 without folders, bit 3 cancel after the number of
// callbacks in the next byte, bits 4-6 the scale k: the members together make at most
// 160 KiB >> k (a mutation of the option byte mostly makes a small archive: every byte costs
// decoding under the sanitizers), bit 7 blocks
// of the format's most symbols (else of kShortBlock, so that most chunks hold a block start and the
// workers' search for one ends soon, as in an archive packed with blocks of a few KiB). The archive layer
// is told to change shape at a 64th of its own sizes or less (kShape), so that members of a few
// dozen KiB take the paths of members of MiBs. Most inputs stay small and quick; the long paths
// take a corpus entry that asks for them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "archivers/core/lzh/archive.h"
#include "archivers/core/lzh/bit_output.h"
#include "archivers/core/lzh/block_writer.h"
#include "archivers/core/result_codes.h"
#include "archivers/core/worker_pool.h"
#include "fuzz/common/memory_fs.h"
#include "fuzz/common/program.h"

namespace {

// Members from 16 KiB are tested on the calling thread; from 3 KiB packed (a few KiB of literals
// in the input) extraction decodes them in chunks of 1 KiB on several threads; the read-ahead is
// 4 KiB, and reads of 4 KiB and more bypass it.
const lzh::ReadShape kShape{4u << 10, 16u << 10, 3u << 10, 1u << 10};
// Blocks of a few hundred symbols pack to fewer bits than a chunk holds.
constexpr std::size_t kShortBlock = 512;
// Past all of those, and past the 64 KiB window, which a chunk's output must outgrow before the
// one-thread decoder takes over from its worker; every byte costs decoding under the sanitizers
// (the walk, and the workers' search while it runs), so no longer.
constexpr std::size_t kMemberLimit = 72u << 10;
constexpr std::size_t kArchiveLimit = 160u << 10;
constexpr std::size_t kMaxMembers = 200;

void check(bool ok) {
  if (!ok) std::abort();
}

// The tokens as -lh4- to -lh7- blocks; matches longer than the format allows are cut. Plain:
// making the stream is not under test (the block writer it calls is counted on its own).
FUZZ_PLAIN void writeLhBlocks(const lzh::detail::LhParams& p, const fuzzprogram::Content& c, std::size_t blockSymbols,
                   base::ByteWriter& out) {
  using lzh::detail::LzSymbol;
  static std::vector<LzSymbol> symbols;
  symbols.clear();
  std::size_t at = 0;
  for (const fuzzprogram::Token& t : c.tokens) {
    if (!t.distance) {
      symbols.push_back({c.bytes[at++], 0});
      continue;
    }
    std::size_t left = t.length;
    while (left) {
      std::size_t n = std::min<std::size_t>(left, lzh::detail::kMaxMatch);
      if (left - n && left - n < lzh::detail::kMinMatch) n = left - lzh::detail::kMinMatch;
      if (n < lzh::detail::kMinMatch) {  // too short for a match: its bytes as literals
        for (std::size_t i = 0; i < n; ++i) symbols.push_back({c.bytes[at + i], 0});
      } else {
        symbols.push_back({static_cast<std::uint16_t>(256 + n - lzh::detail::kMinMatch),
                           static_cast<std::uint16_t>(t.distance - 1)});
      }
      at += n;
      left -= n;
    }
  }
  lzh::detail::BitOutput bits(out, ~std::uint64_t(0));
  for (std::size_t i = 0; i < symbols.size(); i += blockSymbols) {
    std::size_t n = std::min<std::size_t>(symbols.size() - i, blockSymbols);
    lzh::detail::writeBlock(bits, symbols.data() + i, n, p.positionCodes, p.positionBits);
  }
  bits.finish();
}

// The same member comes back in input after input (a mutation changes one member of many):
// its stream is made once. The cache holds a fixed number of streams, the oldest making room
// for a new one, so that once it is full a run frees as many blocks as it takes: libFuzzer runs
// an input again to look for a leak whenever it took more than it freed.
const std::vector<std::uint8_t>& writeLh(const lzh::detail::LhParams& p, const fuzzprogram::Content& c,
                                         std::size_t blockSymbols) {
  constexpr std::size_t kStreams = 256;
  static std::map<std::string, std::vector<std::uint8_t>> made;
  static std::string order[kStreams];  // the keys in the order they came, a ring
  static std::size_t next = 0;
  std::string key(reinterpret_cast<const char*>(c.tokens.data()), c.tokens.size() * sizeof(c.tokens[0]));
  key += std::to_string(fuzzplain::crc32(0, c.bytes.data(), c.bytes.size())) + "/" + std::to_string(p.dictBits) + "/" +
         std::to_string(blockSymbols);
  auto it = made.find(key);
  if (it != made.end()) return it->second;
  base::VectorWriter out;
  writeLhBlocks(p, c, blockSymbols, out);
  std::string& slot = order[next];
  next = (next + 1) % kStreams;
  if (!slot.empty()) made.erase(slot);
  slot = key;
  return made.emplace(std::move(key), std::move(out.bytes)).first->second;
}

class Callbacks : public archivers::OperationCallbacks {
 public:
  explicit Callbacks(int cancelAfter) : left_(cancelAfter) {}
  void beginEntry(const std::string&, std::uint64_t) override { tick(); }
  bool progress(std::uint64_t done, std::uint64_t total) override {
    check(done <= total || total == 0);
    return tick();
  }
  archivers::OverwriteAnswer askOverwrite(const std::string&) override { return archivers::OverwriteAnswer::yes; }

 private:
  bool tick() { return left_ < 0 || left_-- > 0; }
  int left_;
};

struct Expected {
  std::set<std::pair<std::uint64_t, std::uint16_t>> landed;  // (size, CRC) a header announces
  std::size_t files = 0;
  bool allSound = true;  // every member true to its header, with a name that is kept
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  fuzzprogram::Reader in(data, size);
  const std::uint8_t options = in.byte();
  const int cancelAfter = (options & 8) ? in.byte() : -1;

  static std::vector<std::uint8_t> archive;
  archive.clear();
  static fuzzprogram::Content content;
  Expected expected;
  const unsigned scale = (options >> 4) & 7;
  const std::size_t blockSymbols = (options & 0x80) ? lzh::detail::kMaxBlockSymbols : kShortBlock;
  const std::size_t archiveLimit = kArchiveLimit >> scale;
  std::size_t made = 0;
  for (std::size_t index = 0; !in.done() && index < kMaxMembers && made < archiveLimit; ++index) {
    const std::uint8_t h = in.byte();
    const unsigned kind = h & 7;
    const std::int64_t sizeLie = (h & 0x10) ? ((in.byte() & 1) ? 1 : -1) : 0;
    std::string name;
    if (h & 0x40) {
      name = in.text(in.byte() & 31);
    } else {
      name = "d" + std::to_string(index % 3) + "\\m" + std::to_string(index) + ".bin";
    }

    static const lzh::detail::LhParams* const kParams[] = {&lzh::detail::kLh5, &lzh::detail::kLh6,
                                                           &lzh::detail::kLh7};
    const lzh::detail::LhParams* params = kind < 3 ? kParams[kind] : kind == 4 ? &lzh::detail::kLh4
                                                                : kind == 6   ? &lzh::detail::kLh7
                                                                              : nullptr;
    const std::size_t window = params ? std::size_t(1) << params->dictBits : kMemberLimit;
    fuzzprogram::readMember(in, content, window, std::min(kMemberLimit, archiveLimit - made));
    made += content.bytes.size();
    if (kind == 5) content.clear();

    lzh::MemberHeader header;
    header.method = kind == 0 || kind == 6 ? lzh::Method::lh5
                    : kind == 1           ? lzh::Method::lh6
                    : kind == 2           ? lzh::Method::lh7
                    : kind == 3 || kind == 7 ? lzh::Method::lh0
                    : kind == 4           ? lzh::Method::lh4
                                          : lzh::Method::lhd;
    header.name = name;
    header.attributes = (h & 0x80) ? 0x23 : 0x20;
    header.unixTime = 1700000000 + static_cast<std::int64_t>(index);
    header.hasUnixTime = true;
    header.originalSize = content.bytes.size();
    header.crc16 = fuzzplain::crc16(0, content.bytes.data(), content.bytes.size());

    static const std::vector<std::uint8_t> kNone;
    const std::vector<std::uint8_t>& packed = params ? writeLh(*params, content, blockSymbols) : kind != 5 ? content.bytes : kNone;
    header.packedSize = packed.size();

    const bool sound = kind != 6 && kind != 7 && !(h & 0x78);
    if (h & 0x08) header.crc16 ^= 0x5A5A;
    if (h & 0x10) header.originalSize = header.originalSize || sizeLie > 0 ? header.originalSize + sizeLie : 1;
    if ((h & 0x20) && header.packedSize) --header.packedSize;
    if (kind == 7) std::memcpy(header.methodId, "-lx9-", 6);  // a method nobody knows
    std::vector<std::uint8_t> bytes = lzh::writeLevel2Header(header);
    archive.insert(archive.end(), bytes.begin(), bytes.end());
    archive.insert(archive.end(), packed.begin(), packed.end());
    if (kind != 5) {
      expected.landed.insert({header.originalSize, header.crc16});
      ++expected.files;
    }
    expected.allSound &= sound;
  }
  archive.push_back(0);

  fuzzfs::MemoryFileSystem fs("archive.lzh", archive.data(), archive.size(), 64u << 20, fuzzplain::crc16Wide);
  lzh::ExtractOptions opt;
  opt.destination = "dest";
  opt.testOnly = !(options & 1);
  opt.threads = (options & 2) ? 1 : 4;
  opt.withPaths = !(options & 4);
  opt.shape = kShape;
  // The calling thread's decoder memory and the long members' threads live from input to
  // input, as in a caller that reads many archives; the batch testers still start their own.
  // A run that cancels gives the chunk workers fresh buffers, so that those are made and freed too.
  // Long members get two threads: each searches its chunk at every bit while the walk runs, so a
  // member costs about the walk's time for every thread, and two reach what four do.
  static lzh::DecoderState decoder;
  decoder.keepChunkBuffers = cancelAfter < 0;
  static archivers::WorkerPool longMembers(2);
  opt.decoder = &decoder;
  opt.longMemberPool = &longMembers;
  Callbacks callbacks(cancelAfter);
  lzh::ExtractReport report;
  std::int32_t rc = lzh::extractArchive(fs, "archive.lzh", opt, callbacks, &report);

  // A sound archive tests and extracts whole.
  if (expected.allSound && cancelAfter < 0) {
    check(rc == archivers::kOk && report.failed.empty() && report.rejected.empty());
    check(report.extracted == expected.files);
  }
  // Whatever lands is whole: the size and CRC of a header it came from.
  for (const auto& [path, node] : fs.nodes()) {
    if (node->directory) continue;
    check(!opt.testOnly && node->inOrder);
    check(expected.landed.count({node->size, node->checksum}) == 1);
  }
  return 0;
}
