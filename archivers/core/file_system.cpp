/*
 * Helpers for paths, times and result codes; the error helpers ask a File or FileSystem that has
 * already failed for its reason.
 */
#include "archivers/core/file_system.h"

#include <cstdio>

#include "archivers/core/result_codes.h"

namespace archivers {

namespace {
// Seconds between 1601-01-01 and 1970-01-01.
constexpr std::int64_t kEpochDelta = 11644473600LL;
}  // namespace

std::string joinPath(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (!out.empty() && out.back() != '/' && out.back() != '\\') out += '/';
  out += name;
  return out;
}

std::string temporaryNameFor(const std::string& path) {
  // Only the name is hashed; the folder is kept as it is, so a rename to `path` stays within one
  // folder.
  std::size_t cut = path.find_last_of("/\\");
  std::size_t nameAt = cut == std::string::npos ? 0 : cut + 1;
  std::uint64_t h = 0xcbf29ce484222325ULL;  // FNV-1a of the file's own name
  for (std::size_t i = nameAt; i < path.size(); ++i) {
    h ^= static_cast<unsigned char>(path[i]);
    h *= 0x100000001b3ULL;
  }
  char name[32];
  // 4 + 16 + 4 characters and the NUL fill 25 of the 32 bytes.
  std::snprintf(name, sizeof name, "~kld%016llx.tmp", static_cast<unsigned long long>(h));
  return path.substr(0, nameAt) + name;
}

std::int32_t writeErrorCode(const File& file) {
  return file.writeFailure() == IoFailure::diskFull ? kErrorDiskSpace : kErrorCannotWrite;
}

std::int32_t openErrorCode(const FileSystem& fs, std::int32_t otherwise) {
  return fs.lastOpenFailure() == IoFailure::inUse ? kErrorSharing : otherwise;
}

std::uint64_t fileTimeFromUnix(std::int64_t seconds, std::uint32_t nanoseconds) {
  // Part units are dropped: 150 ns add 1.
  return static_cast<std::uint64_t>(seconds + kEpochDelta) * 10000000ULL + nanoseconds / 100;
}

std::int64_t unixFromFileTime(std::uint64_t fileTime) {
  // Dividing before subtracting rounds down before 1970 too: one unit before that epoch gives -1,
  // not 0. An unknown time of 0 gives -11644473600.
  return static_cast<std::int64_t>(fileTime / 10000000ULL) - kEpochDelta;
}

}  // namespace archivers
