/*
 * Walks an archive's members with a cursor that findFirst resets and findNext advances.
 */
#include "archivers/classic/listing.h"

#include "base/command_line.h"

namespace classic {

int ArchiveListing::findFirst(std::string_view wildcards, INDIVIDUALINFO& info) {
  patterns_ = base::splitCommandLine(wildcards);
  next_ = 0;
  return findNext(info);
}

int ArchiveListing::findNext(INDIVIDUALINFO& info) {
  while (next_ < memberCount()) {
    // Advanced before the test, so the next call starts behind a match.
    std::size_t i = next_++;
    if (patterns_.empty() || selected(patterns_, i)) {
      fill(i, info);
      return 0;
    }
  }
  return -1;
}

}  // namespace classic
