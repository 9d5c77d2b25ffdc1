#pragma once
// The listing set (OpenArchive, FindFirst, FindNext, CloseArchive), CheckArchive and
// GetFileCount over the ZIP core, portable: the DLL's exports only hand handles and records
// across. Paths are UTF-8.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "archivers/core/file_system.h"
#include "archivers/core/zip/archive.h"
#include "archivers/classic/individual_info.h"

namespace unzip32 {

class ArchiveListing {
 public:
  // 0, or the result code of an archive that did not open.
  std::int32_t open(archivers::FileSystem& fs, const std::string& path);
  // 0 with `info` filled, -1 when no (more) member matches. `wildcards` may hold several
  // patterns separated by blanks; empty selects all.
  int findFirst(std::string_view wildcards, classic::INDIVIDUALINFO& info);
  int findNext(classic::INDIVIDUALINFO& info);
  const zip::Archive& archive() const { return archive_; }

 private:
  int next(classic::INDIVIDUALINFO& info);
  zip::Archive archive_;
  std::vector<std::string> patterns_;
  std::size_t position_ = 0;
};

void fillInfo(const zip::Entry& entry, classic::INDIVIDUALINFO& info);

// CheckArchive: true when the archive opens and every member's headers are sound; with
// `fullCheck` the members are decoded and their CRCs checked too (without a password,
// encrypted members count as sound when their headers are).
bool checkArchive(archivers::FileSystem& fs, const std::string& path, bool fullCheck);

// GetFileCount: the number of members, or -1 when the archive does not open.
int fileCount(archivers::FileSystem& fs, const std::string& path);

}  // namespace unzip32
