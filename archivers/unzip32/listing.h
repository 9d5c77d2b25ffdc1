#pragma once
// The listing set (OpenArchive, FindFirst, FindNext, CloseArchive), CheckArchive and
// GetFileCount over the ZIP core, portable: the DLL's exports only hand handles and records
// across. Paths are UTF-8.
#include <cstdint>
#include <string>
#include <vector>

#include "archivers/classic/listing.h"
#include "archivers/core/file_system.h"
#include "archivers/core/zip/archive.h"

namespace unzip32 {

class ArchiveListing : public classic::ArchiveListing {
 public:
  std::int32_t open(archivers::FileSystem& fs, const std::string& path) override;
  const zip::Archive& archive() const { return archive_; }

 private:
  std::size_t memberCount() const override { return archive_.entries().size(); }
  bool selected(const std::vector<std::string>& patterns, std::size_t index) const override;
  void fill(std::size_t index, classic::INDIVIDUALINFO& info) const override;
  zip::Archive archive_;
};

void fillInfo(const zip::Entry& entry, classic::INDIVIDUALINFO& info);

// CheckArchive: true when the archive opens and every member's headers are sound; with
// `fullCheck` the members are decoded and their CRCs checked too (without a password,
// encrypted members count as sound when their headers are).
bool checkArchive(archivers::FileSystem& fs, const std::string& path, bool fullCheck);

// GetFileCount: the number of members, or -1 when the archive does not open.
int fileCount(archivers::FileSystem& fs, const std::string& path);

}  // namespace unzip32
