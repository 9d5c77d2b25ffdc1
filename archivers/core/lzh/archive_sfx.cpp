// Self-extracting output: a stub followed by the archive's members.
#include "archivers/core/lzh/archive.h"

#include <memory>

#include "archivers/core/lzh/archive_streams.h"
#include "archivers/core/result_codes.h"

namespace lzh {

using namespace detail;

std::int32_t writeSelfExtracting(FileSystem& fs, const std::string& archivePath, const std::vector<std::uint8_t>& stub,
                                 const std::string& exePath, OperationCallbacks* cb) {
  if (!fs.stat(archivePath).exists) return archivers::kErrorNotFindArcFile;
  std::unique_ptr<File> arc = fs.openRead(archivePath);
  if (!arc) return archivers::kErrorArcFileOpen;
  ArchiveReader reader(*arc);
  std::int32_t rc = reader.open();
  if (rc != archivers::kOk) return rc;  // only a sound archive becomes a program
  if (stub.empty()) return archivers::kErrorNotSupport;
  // Written beside under a temporary name, so a failure leaves no half program behind.
  std::string temp = exePath + ".kld~part";
  std::unique_ptr<File> out = fs.create(temp);
  if (!out) return archivers::kErrorCannotWrite;
  std::uint64_t from = reader.archiveStart();
  std::uint64_t total = reader.endOffset() - from;
  if (cb) cb->beginEntry(exePath, total);
  BufferedWriter bw(*out);
  ProgressWriter pw(bw, cb, total);
  static const std::uint8_t zero = 0;
  bool ok = bw.write(stub.data(), stub.size()) && copyRange(*arc, from, total, pw) && bw.write(&zero, 1) &&
            bw.flush();
  bool cancelled = pw.cancelled() || (ok && cb && !cb->progress(total, total));
  ok = out->close() && ok && !cancelled;
  out.reset();
  arc.reset();
  if (!ok || !fs.rename(temp, exePath)) {
    fs.removeFile(temp);
    return cancelled ? archivers::kErrorUserCancel : archivers::kErrorCannotWrite;
  }
  return archivers::kOk;
}

}  // namespace lzh
