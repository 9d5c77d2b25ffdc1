// Self-extracting output: a stub followed by the archive's members.
#include "archivers/core/lzh/archive.h"

#include <memory>

#include "archivers/core/lzh/archive_streams.h"
#include "archivers/core/result_codes.h"

namespace lzh {

using archivers::File;
using archivers::FileSystem;
using namespace detail;

std::int32_t writeSelfExtracting(FileSystem& fs, const std::string& archivePath, const std::vector<std::uint8_t>& stub,
                                 const std::string& exePath) {
  if (!fs.stat(archivePath).exists) return archivers::kErrorNotFindArcFile;
  std::unique_ptr<File> arc = fs.openRead(archivePath);
  if (!arc) return archivers::kErrorArcFileOpen;
  ArchiveReader reader(*arc);
  std::int32_t rc = reader.open();
  if (rc != archivers::kOk) return rc;
  std::string temp = exePath + ".kld~new";
  std::unique_ptr<File> out = fs.create(temp);
  if (!out) return archivers::kErrorCannotWrite;
  BufferedWriter bw(*out);
  static const std::uint8_t zero = 0;
  std::uint64_t from = reader.archiveStart();
  bool ok = bw.write(stub.data(), stub.size()) && copyRange(*arc, from, reader.endOffset() - from, bw) &&
            bw.write(&zero, 1) && bw.flush() && out->close();
  out.reset();
  arc.reset();
  if (!ok || !fs.rename(temp, exePath)) {
    fs.removeFile(temp);
    return archivers::kErrorCannotWrite;
  }
  return archivers::kOk;
}

}  // namespace lzh
