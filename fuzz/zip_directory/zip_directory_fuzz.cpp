// The central-directory parser and the local-header checks on arbitrary bytes: no crash, no
// read outside the input, and every accepted member stays inside the archive.
#include <cstdint>
#include <cstdlib>

#include "archivers/core/safe_name.h"
#include "archivers/core/zip/archive.h"
#include "archivers/core/zip/extract.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zip::MemorySource source(data, size);
  zip::Archive archive;
  if (archive.open(source) != zip::OpenStatus::ok) return 0;
  for (const zip::Entry& e : archive.entries()) {
    (void)zip::displayName(e);
    (void)archivers::sanitizeEntryName(e.name.utf8, archivers::NameEncoding::utf8);
    if (!e.problem.empty()) continue;
    if (e.dataOffset > size || e.packedSize > size - e.dataOffset) std::abort();
    if (e.dataOffset + e.packedSize > archive.centralDirectoryOffset()) std::abort();
  }
  return 0;
}
