#pragma once
// The listing set (OpenArchive, FindFirst, FindNext, CloseArchive) and CheckArchive and
// GetFileCount, portable: the DLL's exports only hand handles and records across.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archivers/core/file_system.h"
#include "archivers/core/zip/archive.h"
#include "archivers/unzip32/individual_info.h"

namespace unzip32 {

class ArchiveListing {
 public:
  // 0, or the result code of an archive that did not open.
  std::int32_t open(archivers::FileSystem& fs, const std::string& cp932Path);
  // 0 with `info` filled, -1 when no (more) member matches.
  int findFirst(const std::string& wildcards, INDIVIDUALINFO& info);
  int findNext(INDIVIDUALINFO& info);
  const zip::Archive& archive() const { return archive_; }

 private:
  int next(INDIVIDUALINFO& info);
  zip::Archive archive_;
  std::vector<std::string> patterns_;
  std::size_t position_ = 0;
};

void fillInfo(const zip::Entry& entry, INDIVIDUALINFO& info);

// CheckArchive: true when the archive opens and every member's headers are sound; with
// `fullCheck` the members are decoded and their CRCs checked too (without a password,
// encrypted members count as sound when their headers are).
bool checkArchive(archivers::FileSystem& fs, const std::string& cp932Path, bool fullCheck);

// GetFileCount: the number of members, or -1 when the archive does not open.
int fileCount(archivers::FileSystem& fs, const std::string& cp932Path);

}  // namespace unzip32
