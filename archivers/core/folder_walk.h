#pragma once
// Walking a folder tree for packing, the one way the library and the command-line tool do
// it: entries in name order, depth first, links never followed, and names that an archive
// cannot hold (no code page 932 form) reported instead of stored under another name.
#include <cstdint>
#include <functional>
#include <string>

#include "archivers/core/file_system.h"

namespace archivers {

struct WalkEntry {
  std::string path;      // UTF-8, for the file system
  std::string name;      // the entry's own name, code page 932
  std::string relative;  // prefix + name, '\' between folders
  FileInfo info;
};

// Returns true for a folder whose contents are to be walked next.
using WalkVisit = std::function<bool(const WalkEntry&)>;
// A line for the log (code page 932) and the result code it stands for.
using WalkProblem = std::function<void(const std::string&, std::int32_t)>;

// Walks the entries under `folder` (UTF-8). `prefix` (code page 932, empty or ending in '\')
// starts every relative name.
void walkFolder(FileSystem& fs, const std::string& folder, const std::string& prefix, const WalkVisit& visit,
                const WalkProblem& problem);

}  // namespace archivers
