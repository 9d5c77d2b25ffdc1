#include "archivers/core/file_system.h"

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

std::uint64_t fileTimeFromUnix(std::int64_t seconds, std::uint32_t nanoseconds) {
  return static_cast<std::uint64_t>(seconds + kEpochDelta) * 10000000ULL + nanoseconds / 100;
}

std::int64_t unixFromFileTime(std::uint64_t fileTime) {
  return static_cast<std::int64_t>(fileTime / 10000000ULL) - kEpochDelta;
}

}  // namespace archivers
