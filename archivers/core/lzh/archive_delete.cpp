// Deleting members: the archive written anew without them and renamed over the old one.
#include "archivers/core/lzh/archive.h"

#include <memory>

#include "archivers/core/lzh/archive_streams.h"
#include "archivers/core/result_codes.h"

namespace lzh {

using namespace detail;

// Copies the archive into a temporary file without the members select picks, then renames that
// over the original, which stays untouched if a step before the rename fails. A first pass only
// counts matches, so with none nothing is written; select must answer alike in both passes. With
// members at 0-100, 100-250 and 250-300, dropping the second leaves 150 bytes plus the end mark.
std::int32_t deleteFromArchive(FileSystem& fs, const std::string& archivePath, const MemberFilter& select,
                               OperationCallbacks& cb, std::size_t* deleted, std::size_t bufferSize) {
  if (deleted) *deleted = 0;
  if (!fs.stat(archivePath).exists) return archivers::kErrorNotFindArcFile;
  std::unique_ptr<File> arc = fs.openReadDenyWrite(archivePath);  // no writer meanwhile
  if (!arc) return archivers::openErrorCode(fs, archivers::kErrorArcFileOpen);
  ArchiveReader reader(*arc);
  std::int32_t rc = reader.open();
  if (rc != archivers::kOk) return rc;
  std::size_t count = 0;
  for (const Member& m : reader.members())
    if (select(m.header)) ++count;
  if (count == 0) return archivers::kOk;

  std::string temp = archivers::temporaryNameFor(archivePath);
  std::unique_ptr<File> out = fs.create(temp);
  if (!out) return archivers::openErrorCode(fs, archivers::kErrorTmpOpen);
  BufferedWriter bw(*out, bufferSize);
  // Whatever precedes the first member, such as an executable stub, is kept; a plain archive
  // starts at 0 and copies nothing here.
  bool ok = copyRange(*arc, 0, reader.archiveStart(), bw, bufferSize);
  for (const Member& m : reader.members()) {
    if (!ok) break;
    if (select(m.header)) {
      cb.log(m.header.name + ": deleted");
      continue;
    }
    ok = copyRange(*arc, m.offset, m.end() - m.offset, bw, bufferSize);
  }
  static const std::uint8_t zero = 0;
  ok = ok && bw.write(&zero, 1) && bw.flush() && out->close();
  // Read while out still exists. With ok true, only the rename can still fail.
  std::int32_t failure = ok ? archivers::kErrorCannotWrite : archivers::writeErrorCode(*out);
  out.reset();
  arc.reset();
  if (!ok || !fs.rename(temp, archivePath)) {
    fs.removeFile(temp);
    return failure;
  }
  if (deleted) *deleted = count;
  return archivers::kOk;
}

}  // namespace lzh
