#pragma once
// What a listing handle does in both libraries: FindFirst takes the wildcards apart and
// starts over, FindNext fills the record of the next member they select. The format opens
// the archive and says how many members it has, which a pattern selects, and what goes in
// the record.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archivers/classic/individual_info.h"
#include "archivers/core/file_system.h"

namespace classic {

class ArchiveListing {
 public:
  virtual ~ArchiveListing() = default;
  // 0, or the result code of an archive that did not open. `path` is UTF-8.
  virtual std::int32_t open(archivers::FileSystem& fs, const std::string& path) = 0;
  // 0 with `info` filled, -1 when no (more) member matches. `wildcards` may hold several
  // patterns separated by blanks; empty selects all.
  int findFirst(std::string_view wildcards, INDIVIDUALINFO& info);
  int findNext(INDIVIDUALINFO& info);

 protected:
  virtual std::size_t memberCount() const = 0;
  // Whether the patterns (never empty) select member `index`.
  virtual bool selected(const std::vector<std::string>& patterns, std::size_t index) const = 0;
  virtual void fill(std::size_t index, INDIVIDUALINFO& info) const = 0;

 private:
  std::vector<std::string> patterns_;
  std::size_t next_ = 0;
};

// The record's OS number for a format's own host code, from the format's table of pairs
// (host code, OS number); 10 ("other") for a code not in it.
template <std::size_t N>
constexpr std::uint32_t osTypeFrom(const std::pair<std::uint8_t, std::uint32_t> (&table)[N], std::uint8_t host) {
  for (const auto& entry : table) {
    if (entry.first == host) return entry.second;
  }
  return 10;
}

}  // namespace classic
