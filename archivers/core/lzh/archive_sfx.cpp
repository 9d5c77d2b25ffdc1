// Self-extracting output: a stub followed by the archive's members.
#include "archivers/core/lzh/archive.h"

#include <memory>

#include "archivers/core/lzh/archive_streams.h"
#include "archivers/core/result_codes.h"

namespace lzh {

using namespace detail;

std::int32_t writeSelfExtracting(FileSystem& fs, const std::string& archivePath, const std::vector<std::uint8_t>& stub,
                                 const std::string& exePath, OperationCallbacks* cb,
                                 std::size_t bufferSize) {
  if (!fs.stat(archivePath).exists) return archivers::kErrorNotFindArcFile;
  std::unique_ptr<File> arc = fs.openReadDenyWrite(archivePath);  // no writer meanwhile
  if (!arc) return archivers::openErrorCode(fs, archivers::kErrorArcFileOpen);
  ArchiveReader reader(*arc);
  std::int32_t rc = reader.open();
  if (rc != archivers::kOk) return rc;  // only a sound archive becomes a program
  // An empty one would give a stub and an end mark: a program nothing can find an archive in.
  if (reader.members().empty()) return archivers::kErrorNotFindFile;
  if (stub.empty()) return archivers::kErrorNotSupport;
  // Written beside under a temporary name, so a failure leaves no half program behind.
  std::string temp = archivers::temporaryNameFor(exePath);
  std::unique_ptr<File> out = fs.create(temp);
  if (!out) return archivers::openErrorCode(fs, archivers::kErrorCannotWrite);
  std::uint64_t from = reader.archiveStart();
  std::uint64_t total = reader.endOffset() - from;
  if (cb) cb->beginEntry(exePath, total);
  BufferedWriter bw(*out, bufferSize);
  ProgressWriter pw(bw, cb, total, bufferSize);
  static const std::uint8_t zero = 0;
  bool ok = bw.write(stub.data(), stub.size()) && copyRange(*arc, from, total, pw, bufferSize) && bw.write(&zero, 1) &&
            bw.flush();
  bool cancelled = pw.cancelled() || (ok && cb && !cb->progress(total, total));
  ok = out->close() && ok && !cancelled;
  std::int32_t failure = cancelled ? archivers::kErrorUserCancel : archivers::writeErrorCode(*out);
  out.reset();
  arc.reset();
  if (!ok || !fs.rename(temp, exePath)) {
    fs.removeFile(temp);
    return failure;
  }
  return archivers::kOk;
}

}  // namespace lzh
