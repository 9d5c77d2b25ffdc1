#pragma once
// The listing set (OpenArchive, FindFirst, FindNext, CloseArchive), CheckArchive and
// GetFileCount over the LZH core, portable: the DLL's exports only hand handles and records
// across.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archivers/classic/individual_info.h"
#include "archivers/core/file_system.h"
#include "archivers/core/lzh/archive.h"

namespace unlha32 {

class ArchiveListing {
 public:
  // 0, or the result code of an archive that did not open.
  std::int32_t open(archivers::FileSystem& fs, const std::string& path);
  // 0 with `info` filled, -1 when no (more) member matches. `wildcards` may hold several
  // patterns separated by blanks; empty selects all.
  int findFirst(std::string_view wildcards, classic::INDIVIDUALINFO& info);
  int findNext(classic::INDIVIDUALINFO& info);

 private:
  std::vector<lzh::Member> members_;
  std::vector<std::string> patterns_;
  std::size_t next_ = 0;
};

void fillInfo(const lzh::MemberHeader& header, classic::INDIVIDUALINFO& info);

// CheckArchive: true when the file is an LZH archive; with `fullCheck` when its members all
// decode too.
bool checkArchive(archivers::FileSystem& fs, const std::string& path, bool fullCheck);

// GetFileCount: the number of members, or -1 when the file is no readable archive.
int fileCount(archivers::FileSystem& fs, const std::string& path);

}  // namespace unlha32
