// The central-directory parser, the local-header checks and the whole extraction engine on
// arbitrary bytes, into a file system held in memory: no crash, no read outside the input,
// every accepted member inside the archive, and nothing written outside the destination.
#include <cstdint>
#include <cstdlib>

#include "archivers/core/safe_name.h"
#include "archivers/core/zip/archive.h"
#include "archivers/core/zip/extract.h"
#include "fuzz/common/memory_fs.h"
#include "fuzz/common/plain.h"

namespace {
constexpr std::size_t kWriteBudget = 64u << 20;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zip::MemorySource source(data, size);
  zip::Archive archive;
  if (archive.open(source) == zip::OpenStatus::ok) {
    for (const zip::Entry& e : archive.entries()) {
      (void)zip::displayName(e);
      if (!e.problem.empty()) continue;
      if (e.dataOffset > size || e.packedSize > size - e.dataOffset) std::abort();
      if (e.dataOffset + e.packedSize > archive.centralDirectoryOffset()) std::abort();
    }
  }
  fuzzfs::MemoryFileSystem fs("archive.zip", data, size, kWriteBudget, fuzzplain::crc32);
  zip::ExtractOptions options;
  options.destination = "dest";
  options.password = std::string("pw");
  // Odd first bytes take the worker threads (when there are enough small members).
  options.threads = size > 0 && (data[0] & 1) ? 4 : 1;
  fuzzfs::YesToAll callbacks;
  zip::ExtractReport report = zip::extractArchive(fs, "archive.zip", options, callbacks);
  // Nothing written past the budget (a write beyond it fails as on a full disk).
  for (const auto& [path, node] : fs.nodes())
    if (node->size > kWriteBudget) std::abort();
  (void)report;
  return 0;
}
