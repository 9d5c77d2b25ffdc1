#pragma once
// Extracting (or testing) a ZIP archive through the file-system seam: every name through the
// one sanitiser, nothing written outside the destination or through a link, every member's
// CRC checked with its partial output removed on failure, and no member larger than it says.
// Independent members are decoded on worker threads; everything that talks to the caller
// (callbacks, questions, the log) happens on the calling thread, in archive order.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "archivers/core/file_system.h"
#include "archivers/core/operation_callbacks.h"
#include "archivers/core/zip/archive.h"
#include "archivers/core/zip/parallel_decode.h"

namespace zip {

enum class OverwriteMode { ask, always, never };

struct ExtractOptions {
  std::string destination;  // folder (UTF-8); empty for the current folder
  bool testOnly = false;    // decode and check, write nothing
  bool junkPaths = false;   // drop the stored folders
  OverwriteMode overwrite = OverwriteMode::ask;
  std::optional<std::string> password;  // as typed on the command line (code page 932 bytes)
  // Asks for the password of the named member (code page 932); the answer is UTF-8, as
  // typed, so that characters outside code page 932 survive. nullopt when cancelled.
  std::function<std::optional<std::string>(const std::string& name)> askPassword;
  // Chooses the members to work on; all when unset.
  std::function<bool(const Entry&)> select;
  unsigned threads = 0;  // decoding threads; 0 chooses from the machine
  // Threads for the members decoded in parallel, kept by a caller that extracts many archives;
  // null starts them when the first such member comes.
  archivers::WorkerPool* longMemberPool = nullptr;
  // Where decoding changes shape. Members packed smaller than `workerLimit` go to the worker
  // threads (bigger ones are decoded on the calling thread, so that their progress shows as it
  // happens); from `parallelSize` on, one member is decoded in chunks of `chunkSize` packed bytes
  // (0 chooses) on several threads; a member's bytes are read `readSize` at a time. Only tests
  // and fuzzing set them small, to reach every shape with small archives.
  struct Shape {
    std::uint64_t workerLimit = 4u << 20;
    std::uint64_t parallelSize = kParallelDecodeSize;
    std::size_t chunkSize = 0;
    std::size_t readSize = RangeReader::kReadSize;
    std::size_t trialSymbols = 0;  // see ParallelDecode
    std::size_t inBuffer = 0;      // the same
  } shape;
};

struct ExtractReport {
  std::int32_t result = 0;  // 0 or the most serious result code met
  std::size_t done = 0;     // members extracted (or tested) whole
  std::size_t failed = 0;
  std::size_t skipped = 0;
};

ExtractReport extractArchive(archivers::FileSystem& fs, const std::string& archivePath, const ExtractOptions& options,
                             archivers::OperationCallbacks& callbacks);

// The result code for an archive that did not open.
std::int32_t openStatusCode(OpenStatus status);

// A member's name as the log and the listing show it: code page 932, '\' between folders.
std::string displayName(const Entry& entry);

// Method names for listings ("Stored", "Deflate", "Deflate64", "BZip2", or "M<n>").
std::string methodName(std::uint16_t method);

}  // namespace zip
