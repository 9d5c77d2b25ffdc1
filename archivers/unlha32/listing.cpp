#include "archivers/unlha32/listing.h"

#include "archivers/core/result_codes.h"
#include "archivers/unlha32/runner.h"
#include "base/command_line.h"

namespace unlha32 {

namespace {

std::uint32_t osType(std::uint8_t id) {
  switch (id) {
    case 'M': return 0;
    case 'U': return 2;
    case 'm': return 4;
    case '2': return 5;
    case 'H': return 14;
    case 'C': return 15;
    case 'F': return 16;
    case 'W': return 18;
    case 'w': return 19;
    default: return 10;
  }
}

}  // namespace

void fillInfo(const lzh::MemberHeader& h, classic::INDIVIDUALINFO& info) {
  classic::MemberFacts m;
  m.originalSize = h.originalSize;
  m.packedSize = h.packedSize;
  m.crc = h.crc16;
  m.osType = osType(h.osId);
  std::uint64_t ft = h.lastWriteTime();
  m.dosDateTime = ft ? lzh::localDosTimeFromFileTime(ft) : h.dosTime;
  m.name = h.isDirectory() ? h.name + '\\' : h.name;
  m.attributes = h.attributes | (h.isDirectory() ? std::uint32_t{archivers::kAttrDirectory} : 0u);
  m.mode = std::string(h.methodId, 5);
  classic::fillIndividualInfo(m, info);
}

std::int32_t ArchiveListing::open(archivers::FileSystem& fs, const std::string& path) {
  return lzh::listArchive(fs, path, members_);
}

int ArchiveListing::findFirst(std::string_view wildcards, classic::INDIVIDUALINFO& info) {
  patterns_ = base::splitCommandLine(wildcards);
  next_ = 0;
  return findNext(info);
}

int ArchiveListing::findNext(classic::INDIVIDUALINFO& info) {
  while (next_ < members_.size()) {
    const lzh::Member& m = members_[next_++];
    if (memberSelected(patterns_, m.header.name)) {
      fillInfo(m.header, info);
      return 0;
    }
  }
  return -1;
}

bool checkArchive(archivers::FileSystem& fs, const std::string& path, bool fullCheck) {
  std::vector<lzh::Member> members;
  std::int32_t rc = lzh::listArchive(fs, path, members);
  if (rc != archivers::kOk || !fullCheck) return rc == archivers::kOk;
  lzh::ExtractOptions opt;
  opt.testOnly = true;
  archivers::OperationCallbacks quiet;
  return lzh::extractArchive(fs, path, opt, quiet) == archivers::kOk;
}

int fileCount(archivers::FileSystem& fs, const std::string& path) {
  std::vector<lzh::Member> members;
  return lzh::listArchive(fs, path, members) == archivers::kOk ? static_cast<int>(members.size()) : -1;
}

}  // namespace unlha32
