#include "archivers/unzip32/listing.h"

#include <cstring>

#include "archivers/core/command_line.h"
#include "archivers/core/result_codes.h"
#include "archivers/core/zip/extract.h"
#include "archivers/unzip32/command.h"
#include "base/cp932.h"

namespace unzip32 {

namespace {

void copyText(char* dst, std::size_t size, const std::string& text) {
  std::string shown = text;
  // Never cut a double-byte character in two.
  std::size_t n = 0;
  while (n < shown.size()) {
    std::size_t w = (base::isCp932LeadByte(static_cast<unsigned char>(shown[n])) && n + 1 < shown.size()) ? 2 : 1;
    if (n + w > size - 1) break;
    n += w;
  }
  std::memcpy(dst, shown.data(), n);
  dst[n] = '\0';
}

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

void fillInfo(const zip::Entry& e, INDIVIDUALINFO& info) {
  std::memset(&info, 0, sizeof info);
  info.dwOriginalSize = e.size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(e.size);
  info.dwCompressedSize = e.packedSize > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(e.packedSize);
  info.dwCRC = e.crc32;
  info.uOSType = osType(e.hostSystem());
  info.wRatio = static_cast<std::uint16_t>(e.size ? std::min<std::uint64_t>(1000, e.packedSize * 1000 / e.size) : 0);
  info.wDate = e.dosDate;
  info.wTime = e.dosTime;
  copyText(info.szFileName, sizeof info.szFileName, zip::displayName(e));
  std::uint32_t a = e.dosAttributes();
  char attr[8] = "-----";
  if (e.isDirectory()) attr[0] = 'd';
  if (a & archivers::kAttrArchive) attr[1] = 'a';
  if (a & archivers::kAttrHidden) attr[2] = 'h';
  if (a & archivers::kAttrSystem) attr[3] = 's';
  if (a & archivers::kAttrReadOnly) attr[4] = 'r';
  if (e.encryption != zip::Encryption::none) attr[5] = 'e', attr[6] = '\0';
  copyText(info.szAttribute, sizeof info.szAttribute, attr);
  copyText(info.szMode, sizeof info.szMode, zip::methodName(e.method));
}

std::int32_t ArchiveListing::open(archivers::FileSystem& fs, const std::string& cp932Path) {
  auto file = fs.openRead(toSeamPath(cp932Path));
  if (!file) return archivers::kErrorNotFindArcFile;
  zip::FileSource source(std::move(file));
  return zip::openStatusCode(archive_.open(source));
}

int ArchiveListing::findFirst(const std::string& wildcards, INDIVIDUALINFO& info) {
  patterns_.clear();
  for (const std::string& p : archivers::splitCommandLine(wildcards)) {
    patterns_.push_back(p == "*.*" ? "*" : p);
  }
  position_ = 0;
  return next(info);
}

int ArchiveListing::findNext(INDIVIDUALINFO& info) { return next(info); }

int ArchiveListing::next(INDIVIDUALINFO& info) {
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

bool checkArchive(archivers::FileSystem& fs, const std::string& cp932Path, bool fullCheck) {
  ArchiveListing listing;
  if (listing.open(fs, cp932Path) != 0) return false;
  for (const zip::Entry& e : listing.archive().entries()) {
    if (!e.problem.empty()) return false;
  }
  if (!fullCheck) return true;
  zip::ExtractOptions options;
  options.testOnly = true;
  // Without a password an encrypted member cannot be decoded: leave it out of the check.
  options.select = [](const zip::Entry& e) { return e.encryption == zip::Encryption::none; };
  NullCallbacks callbacks;
  zip::ExtractReport report = zip::extractArchive(fs, toSeamPath(cp932Path), options, callbacks);
  return report.result == 0 || report.result == archivers::kErrorMethod;
}

int fileCount(archivers::FileSystem& fs, const std::string& cp932Path) {
  ArchiveListing listing;
  if (listing.open(fs, cp932Path) != 0) return -1;
  return static_cast<int>(listing.archive().entries().size());
}

}  // namespace unzip32
