#include "archivers/unzip32/listing.h"

#include "archivers/core/result_codes.h"
#include "archivers/core/zip/extract.h"
#include "archivers/unzip32/runner.h"
#include "base/command_line.h"

namespace unzip32 {

namespace {

std::uint32_t osType(std::uint8_t host) {
  switch (host) {
    case 0:
      return 0;   // MS-DOS / FAT
    case 3:
      return 2;   // UNIX
    case 7:
    case 19:
      return 4;   // Macintosh
    case 6:
      return 5;   // OS/2 (HPFS)
    case 10:
    case 11:
    case 14:
      return 18;  // Windows NT (NTFS, VFAT)
    default:
      return 10;  // other
  }
}

class NullCallbacks : public archivers::OperationCallbacks {};

}  // namespace

void fillInfo(const zip::Entry& e, classic::INDIVIDUALINFO& info) {
  classic::MemberFacts m;
  m.originalSize = e.size;
  m.packedSize = e.packedSize;
  m.crc = e.crc32;
  m.osType = osType(e.hostSystem());
  m.dosDateTime = static_cast<std::uint32_t>(e.dosDate) << 16 | e.dosTime;
  m.name = zip::displayName(e);
  m.attributes = e.dosAttributes() | (e.isDirectory() ? std::uint32_t{archivers::kAttrDirectory} : 0u);
  m.encrypted = e.encryption != zip::Encryption::none;
  m.mode = zip::methodName(e.method);
  classic::fillIndividualInfo(m, info);
}

std::int32_t ArchiveListing::open(archivers::FileSystem& fs, const std::string& path) {
  auto file = fs.openRead(path);
  if (!file) return archivers::kErrorNotFindArcFile;
  zip::FileSource source(std::move(file));
  return zip::openStatusCode(archive_.open(source));
}

int ArchiveListing::findFirst(std::string_view wildcards, classic::INDIVIDUALINFO& info) {
  patterns_ = base::splitCommandLine(wildcards);
  position_ = 0;
  return next(info);
}

int ArchiveListing::findNext(classic::INDIVIDUALINFO& info) { return next(info); }

int ArchiveListing::next(classic::INDIVIDUALINFO& info) {
  const auto& entries = archive_.entries();
  while (position_ < entries.size()) {
    const zip::Entry& e = entries[position_++];
    bool match = patterns_.empty();
    std::string name = zip::displayName(e);
    for (const std::string& p : patterns_) match = match || matchPattern(p, name);
    if (match) {
      fillInfo(e, info);
      return 0;
    }
  }
  return -1;
}

bool checkArchive(archivers::FileSystem& fs, const std::string& path, bool fullCheck) {
  ArchiveListing listing;
  if (listing.open(fs, path) != 0) return false;
  for (const zip::Entry& e : listing.archive().entries()) {
    if (!e.problem.empty()) return false;
  }
  if (!fullCheck) return true;
  zip::ExtractOptions options;
  options.testOnly = true;
  // Without a password an encrypted member cannot be decoded: leave it out of the check.
  options.select = [](const zip::Entry& e) { return e.encryption == zip::Encryption::none; };
  NullCallbacks callbacks;
  zip::ExtractReport report = zip::extractArchive(fs, path, options, callbacks);
  return report.result == 0 || report.result == archivers::kErrorMethod;
}

int fileCount(archivers::FileSystem& fs, const std::string& path) {
  ArchiveListing listing;
  if (listing.open(fs, path) != 0) return -1;
  return static_cast<int>(listing.archive().entries().size());
}

}  // namespace unzip32
