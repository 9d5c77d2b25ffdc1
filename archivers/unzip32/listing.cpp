/*
 * Answers questions about an archive without writing files: listing its members, checking it and
 * counting them. ArchiveListing opens the archive and supplies the member count, the selection and
 * the records that its base class asks for. checkArchive() and fileCount() each open a listing of
 * their own, and a full check then hands the path to the extractor in test mode.
 */
#include "archivers/unzip32/listing.h"

#include "archivers/core/result_codes.h"
#include "archivers/core/zip/extract.h"
#include "archivers/unzip32/runner.h"
#include "base/command_line.h"

namespace unzip32 {

namespace {

// The classic OS numbers of the ZIP host systems.
constexpr std::pair<std::uint8_t, std::uint32_t> kOsTypes[] = {
    {0, 0},    // MS-DOS / FAT
    {3, 2},    // UNIX
    {7, 4},    // Macintosh
    {19, 4},   // OS X
    {6, 5},    // OS/2 (HPFS)
    {10, 18},  // Windows NT (NTFS, VFAT)
    {11, 18},
    {14, 18},
};

// Stands in where the extractor needs callbacks but nobody is watching; it keeps every default of
// the base class.
class NullCallbacks : public archivers::OperationCallbacks {};

}  // namespace

// Gathers the entry's facts in a neutral form; classic::fillIndividualInfo() lays them out in the
// packed record.
void fillInfo(const zip::Entry& e, classic::INDIVIDUALINFO& info) {
  classic::MemberFacts m;
  m.originalSize = e.size;
  m.packedSize = e.packedSize;
  m.crc = e.crc32;
  m.osType = classic::osTypeFrom(kOsTypes, e.hostSystem());
  // Date in the high half, time in the low: 0x5A21 and 0x6C40 give 0x5A216C40.
  m.dosDateTime = static_cast<std::uint32_t>(e.dosDate) << 16 | e.dosTime;
  m.name = zip::displayName(e);
  // The folder bit is added for directory entries even when their stored attributes lack it.
  m.attributes = e.dosAttributes() | (e.isDirectory() ? std::uint32_t{archivers::kAttrDirectory} : 0u);
  m.encrypted = e.encryption != zip::Encryption::none;
  m.mode = zip::methodName(e.method);
  classic::fillIndividualInfo(m, info);
}

std::int32_t ArchiveListing::open(archivers::FileSystem& fs, const std::string& path) {
  auto file = fs.openRead(path);
  if (!file) return archivers::kErrorNotFindArcFile;
  zip::FileSource source(std::move(file));
  // `source` ends with this call, so the other methods work from the entries `archive_` holds.
  return zip::openStatusCode(archive_.open(source));
}

// One matching pattern is enough; an empty list selects nothing here.
bool ArchiveListing::selected(const std::vector<std::string>& patterns, std::size_t index) const {
  std::string name = zip::displayName(archive_.entries()[index]);
  for (const std::string& p : patterns) {
    if (matchPattern(p, name)) return true;
  }
  return false;
}

void ArchiveListing::fill(std::size_t index, classic::INDIVIDUALINFO& info) const {
  fillInfo(archive_.entries()[index], info);
}

bool checkArchive(archivers::FileSystem& fs, const std::string& path, bool fullCheck) {
  ArchiveListing listing;
  if (listing.open(fs, path) != 0) return false;
  for (const zip::Entry& e : listing.archive().entries()) {
    // A single entry with a recorded problem fails the quick check as well, before anything is
    // decoded.
    if (!e.problem.empty()) return false;
  }
  if (!fullCheck) return true;
  zip::ExtractOptions options;
  options.testOnly = true;
  // Without a password an encrypted member cannot be decoded: leave it out of the check.
  options.select = [](const zip::Entry& e) { return e.encryption == zip::Encryption::none; };
  NullCallbacks callbacks;
  // Opens the archive a second time, by its path.
  zip::ExtractReport report = zip::extractArchive(fs, path, options, callbacks);
  // A run that ends in kErrorMethod still counts as a pass.
  return report.result == 0 || report.result == archivers::kErrorMethod;
}

int fileCount(archivers::FileSystem& fs, const std::string& path) {
  ArchiveListing listing;
  if (listing.open(fs, path) != 0) return -1;
  return static_cast<int>(listing.archive().entries().size());
}

}  // namespace unzip32
