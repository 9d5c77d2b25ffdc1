// Adding to an archive, end to end: files spelled out by the input (see fuzz/common/program.h)
// are packed into a new archive through the archive layer (small files ahead of their turn on
// the worker threads, long ones in pieces), perhaps replaced and deleted in a second pass, and
// extracted again: what comes out is exactly the files that went in.
//
// Input: one byte of options, then files until the input ends, each one byte (bit 0: a
// folder; bit 1 of the first file's: the run starts its own threads and decoder memory, else
// they are lent and kept from input to input) followed by the file's steps; at most 16 files.
// Options: bits 0-1 method (lh5, lh6, lh7, lh5), bit 2 the maximum effort, bit 3 one thread
// (else two), bits 4-6 the scale k: the files together make at most 32 << k bytes (4 KiB at
// k = 7, 2 KiB at the maximum effort), bit 7 a second pass that packs the first file again
// with other contents and deletes the second. The archive layer packs ahead and cuts pieces at
// a 256th of its own sizes (kPackAhead, kPiece), and reads, writes and copies in pieces of a
// 128th of its own (kBuffer), so that files of a few KiB take the paths of files of MiBs.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "archivers/core/lzh/archive.h"
#include "archivers/core/result_codes.h"
#include "archivers/core/worker_pool.h"
#include "fuzz/common/memory_fs.h"
#include "fuzz/common/program.h"

namespace {

// Files up to 1 KiB are packed ahead, longer ones stream in pieces of 2 KiB; the limit is two
// pieces. Files up to 2 KiB are parsed by their costs, longer ones greedily, and at the maximum
// effort, whose limit is 2 KiB, the careful parse still meets pieces (the second pass adds a
// byte). At these sizes an input costs about what its members' headers and tables do; blocks
// of a few thousand symbols no longer give Huffman codes longer than the decoder's table
// (the decoder targets reach those).
constexpr std::uint64_t kPackAhead = 1u << 10;
constexpr std::size_t kPiece = 2u << 10;
constexpr std::size_t kLimit = 4u << 10;
constexpr std::size_t kMaximumLimit = 2u << 10;
constexpr std::uint64_t kCarefulBelow = 2u << 10;
constexpr std::size_t kBuffer = 512;
constexpr std::size_t kMaxFiles = 16;

void check(bool ok) {
  if (!ok) std::abort();
}

struct Source {
  std::string path, entry;
  std::vector<std::uint8_t> bytes;
  bool folder = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  fuzzprogram::Reader in(data, size);
  const std::uint8_t options = in.byte();
  static const lzh::Method kMethods[] = {lzh::Method::lh5, lzh::Method::lh6, lzh::Method::lh7, lzh::Method::lh5};
  lzh::AddOptions add;
  add.write.method = kMethods[options & 3];
  add.write.effort = (options & 4) ? lzh::Effort::maximum : lzh::Effort::fast;
  add.write.threads = (options & 8) ? 1 : 2;
  add.write.packAheadSize = kPackAhead;
  add.write.segment = kPiece;
  add.write.carefulBelow = kCarefulBelow;
  add.write.bufferSize = kBuffer;
  std::size_t limit = kLimit >> (7 - ((options >> 4) & 7));
  if (add.write.effort == lzh::Effort::maximum && limit > kMaximumLimit) limit = kMaximumLimit;

  fuzzfs::MemoryFileSystem fs("", nullptr, 0, 64u << 20, fuzzplain::crc16Wide);
  fs.keepContents("");
  std::vector<Source> sources;
  static fuzzprogram::Content content;
  std::size_t made = 0;
  bool lend = false;
  while (!in.done() && sources.size() < kMaxFiles) {
    Source s;
    const std::uint8_t flags = in.byte();
    s.folder = flags & 1;
    if (sources.empty()) lend = !(flags & 2);
    const std::string n = std::to_string(sources.size());
    s.path = "src/" + n;
    s.entry = "d" + std::to_string(sources.size() % 3) + "\\f" + n + (s.folder ? "" : ".bin");
    fuzzprogram::readMember(in, content, 1u << 16, limit - made);
    made += content.bytes.size();
    if (s.folder) {
      fs.makeDirectories(s.path);
    } else {
      s.bytes = content.bytes;
      fs.addFile(s.path, s.bytes);
    }
    sources.push_back(std::move(s));
  }
  if (sources.empty()) return 0;
  // Threads and decoder memory kept from input to input, as a caller that adds many times
  // keeps them; else the run starts its own, as by default.
  static archivers::WorkerPool pool(2);
  static lzh::DecoderState decoder;
  if (lend && add.write.threads != 1) add.write.pool = &pool;
  std::vector<lzh::AddItem> items;
  for (const Source& s : sources) items.push_back({s.path, s.entry});

  archivers::OperationCallbacks quiet;
  lzh::AddReport report;
  check(lzh::addToArchive(fs, "out.lzh", items, add, quiet, &report) == archivers::kOk);
  check(report.stored.size() == items.size());

  if ((options & 0x80) && !sources[0].folder) {
    // The first file changes: the archive is written anew beside the old one.
    std::vector<std::uint8_t>& first = sources[0].bytes;
    for (std::size_t i = 0; i < first.size(); i += 7) first[i] ^= 0x55;
    first.push_back(0x42);
    fs.addFile(sources[0].path, first);
    check(lzh::addToArchive(fs, "out.lzh", {items[0]}, add, quiet) == archivers::kOk);
    if (sources.size() > 1) {
      const std::string gone = sources[1].entry;
      std::size_t deleted = 0;
      check(lzh::deleteFromArchive(
                fs, "out.lzh", [&](const lzh::MemberHeader& h) { return lzh::sameMemberName(h.name, gone); }, quiet,
                &deleted) == archivers::kOk &&
            deleted == 1);
      sources.erase(sources.begin() + 1);
    }
  }

  lzh::ExtractOptions extract;
  extract.destination = "dest";
  extract.threads = add.write.threads;
  extract.shape.bufferSize = kBuffer;
  if (lend) {
    if (extract.threads != 1) extract.longMemberPool = &pool;
    extract.decoder = &decoder;
  }
  lzh::ExtractReport got;
  check(lzh::extractArchive(fs, "out.lzh", extract, quiet, &got) == archivers::kOk);
  // Exactly the files that went in, each where its name says.
  std::map<std::string, std::pair<std::uint64_t, std::uint32_t>> landed;  // size, CRC
  for (const auto& [path, node] : fs.nodes())
    if (path.compare(0, 5, "dest/") == 0 && !node->directory) landed[path] = {node->size, node->checksum};
  std::size_t files = 0;
  for (const Source& s : sources) {
    if (s.folder) continue;
    ++files;
    std::string path = "dest/" + s.entry;
    for (char& c : path)
      if (c == '\\') c = '/';
    auto it = landed.find(path);
    check(it != landed.end());
    check(it->second.first == s.bytes.size() && it->second.second == fuzzplain::crc16(0, s.bytes.data(), s.bytes.size()));
  }
  check(landed.size() == files);
  return 0;
}
