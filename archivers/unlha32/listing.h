#pragma once
// The listing set (OpenArchive, FindFirst, FindNext, CloseArchive), CheckArchive and
// GetFileCount over the LZH core, portable: the DLL's exports only hand handles and records
// across.
#include <cstdint>
#include <string>
#include <vector>

#include "archivers/classic/listing.h"
#include "archivers/core/file_system.h"
#include "archivers/core/lzh/archive.h"

namespace unlha32 {

class ArchiveListing : public classic::ArchiveListing {
 public:
  std::int32_t open(archivers::FileSystem& fs, const std::string& path) override;

 private:
  std::size_t memberCount() const override { return members_.size(); }
  bool selected(const std::vector<std::string>& patterns, std::size_t index) const override;
  void fill(std::size_t index, classic::INDIVIDUALINFO& info) const override;
  std::vector<lzh::Member> members_;
};

void fillInfo(const lzh::MemberHeader& header, classic::INDIVIDUALINFO& info);

// CheckArchive: true when the file is an LZH archive; with `fullCheck` when its members all
// decode too.
bool checkArchive(archivers::FileSystem& fs, const std::string& path, bool fullCheck);

// GetFileCount: the number of members, or -1 when the file is no readable archive.
int fileCount(archivers::FileSystem& fs, const std::string& path);

}  // namespace unlha32
