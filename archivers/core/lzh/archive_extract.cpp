// Extracting members to files: names checked, files written under a temporary name and
// renamed into place only when they decoded whole.
#include "archivers/core/lzh/archive.h"

#include <memory>
#include <optional>
#include <unordered_set>

#include "archivers/core/lzh/archive_streams.h"
#include "archivers/core/lzh/archive_testing.h"
#include "archivers/core/result_codes.h"
#include "archivers/core/safe_name.h"
#include "base/cp932.h"
#include "base/text_codec.h"

namespace lzh {

using namespace detail;

namespace {

// Walks the members in archive order and turns the selected ones into folders and files under the
// destination. A file's bytes go from the reader through a buffered writer into a temporary file,
// which takes the target name only after decoding, flush and close have succeeded. Overwrite
// answers, folders already made and the most severe code so far carry over from one member to the
// next. Folder times wait in a list until the loop is through.
std::string lastFolderUtf8(const std::string& path) {
  std::size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

}  // namespace

std::int32_t extractArchive(FileSystem& fs, const std::string& archivePath, const ExtractOptions& opt,
                            OperationCallbacks& cb, ExtractReport* report) {
  ExtractReport local;
  ExtractReport& rep = report ? *report : local;
  if (!fs.stat(archivePath).exists) return archivers::kErrorNotFindArcFile;
  std::unique_ptr<File> f = fs.openRead(archivePath);
  if (!f) return archivers::kErrorArcFileOpen;
  ArchiveReader reader(*f);
  reader.setThreads(opt.threads);
  reader.setShape(opt.shape);
  reader.setDecoderState(opt.decoder);
  reader.setLongMemberPool(opt.longMemberPool);
  std::int32_t worst = reader.open();
  // open() keeps the members it parsed before a fault. If the third header is cut off, the first
  // two are still extracted and worst carries the code to the end.
  if (worst != archivers::kOk && reader.members().empty()) return worst;
  if (opt.testOnly) {
    std::int32_t rc = detail::testMembers(fs, archivePath, reader, opt, cb, rep, worst);
    // Members that pass must not hide a fault open() met, so worst is returned then.
    return rc == archivers::kOk ? worst : rc;
  }
  if (!opt.destination.empty() && !fs.makeDirectories(opt.destination)) return archivers::kErrorMakeDirectory;

  bool yesToAll = false, noToAll = false;
  std::vector<std::pair<std::string, archivers::FileTimes>> folderTimes;
  // Members of one folder follow each other: each folder is made once, not once per file
  // (every level of its path is a system call).
  std::unordered_set<std::string> madeFolders;
  auto makeFolder = [&](const std::string& folder) {
    // Only folders that were made get remembered, so one that failed is tried again for the next
    // member.
    if (madeFolders.count(folder)) return true;
    if (!fs.makeDirectories(folder)) return false;
    madeFolders.insert(folder);
    return true;
  };
  for (const Member& m : reader.members()) {
    const MemberHeader& h = m.header;
    if (opt.select && !opt.select(h)) continue;
    cb.beginEntry(h.name, h.originalSize);
    auto reject = [&](const std::string& reason) {
      rep.rejected.push_back(h.name + ": " + reason);
      cb.log(h.name + ": " + reason + " (skipped)");
      worst = archivers::moreSevere(worst, archivers::kErrorInvalidPath);
    };
    auto failed = [&](std::int32_t rc) {
      rep.failed.push_back(h.name + ": " + archivers::resultCodeText(rc));
      cb.log(h.name + ": " + archivers::resultCodeText(rc));
      worst = archivers::moreSevere(worst, rc);
    };
    if (h.isSymlink()) {
      reject("symbolic link, not created");
      continue;
    }
    archivers::SafeName safe = archivers::sanitizeEntryName(h.name, archivers::NameEncoding::cp932);
    if (!safe.ok) {
      reject(safe.reason);
      continue;
    }
    // Without paths all files land directly in the destination, so folder entries have no use.
    if (h.isDirectory() && !opt.withPaths) continue;
    std::string rel = opt.withPaths ? safe.path : base::fileNamePart(safe.path);
    std::optional<std::string> relUtf8 = base::cp932ToUtf8(rel);
    // Archives from Unix tools may carry UTF-8 names; well-formed UTF-8 is taken as it is
    // (its multi-byte sequences never hold an ASCII byte, so the check above still holds).
    if (!relUtf8 && base::isValidUtf8(rel)) relUtf8 = rel;
    if (!relUtf8) {
      reject("name is not valid code page 932");
      continue;
    }
    std::string target = archivers::joinPath(opt.destination, *relUtf8);
    // Done after the conversion to UTF-8, where a backslash byte is always a real backslash. In
    // code page 932 it can be the second byte of a character, as in 0x95 0x5C, and replacing it
    // would spoil the name.
    for (char& c : target) {
      if (c == '\\') c = '/';
    }
    if (h.isDirectory()) {
      if (!makeFolder(target)) {
        failed(archivers::kErrorMakeDirectory);
        continue;
      }
      // Headers without Windows times give only a last write time; the other two fields stay 0.
      folderTimes.emplace_back(target, h.windowsTimes.lastWrite ? h.windowsTimes
                                                                  : archivers::FileTimes{0, 0, h.lastWriteTime(opt.fromDosTime)});
      continue;
    }
    // Checked before the overwrite question, so the user isn't asked about a file that can't be
    // decoded.
    if (h.method == Method::unknown) {
      failed(archivers::kErrorMethod);
      continue;
    }
    archivers::FileInfo existing = fs.stat(target);
    if (existing.exists) {
      if (existing.isDirectory) {
        failed(archivers::kErrorSameNameFile);
        continue;
      }
      // After noToAll this stays false and no question is asked: existing files are counted as
      // skipped, while new ones are still extracted.
      bool overwrite = yesToAll;
      if (!yesToAll && !noToAll) {
        switch (cb.askOverwrite(target)) {
          case archivers::OverwriteAnswer::yes: overwrite = true; break;
          case archivers::OverwriteAnswer::yesToAll: overwrite = yesToAll = true; break;
          case archivers::OverwriteAnswer::noToAll: noToAll = true; break;
          case archivers::OverwriteAnswer::cancel: return archivers::kErrorUserCancel;
          case archivers::OverwriteAnswer::no: break;
        }
      }
      if (!overwrite) {
        ++rep.skippedExisting;
        continue;
      }
    }
    // A file may come without an entry for its folder: "out/a/b.txt" needs "out/a" made first. A
    // target with no slash gives an empty folder and needs none.
    std::string folder = lastFolderUtf8(target);
    if (!folder.empty() && !makeFolder(folder)) {
      failed(archivers::kErrorMakeDirectory);
      continue;
    }
    std::string temp = archivers::temporaryNameFor(target);
    std::unique_ptr<File> out = fs.create(temp);
    if (!out) {
      failed(archivers::kErrorCannotWrite);
      continue;
    }
    BufferedWriter buffered(*out, opt.shape.bufferSize);
    std::int32_t rc = reader.decodeMember(m, buffered, &cb);
    // The last bytes may still sit in the buffer, so a decode counts as whole only once flush and
    // close succeed too.
    if (rc == archivers::kOk && !buffered.flush()) rc = archivers::kErrorCannotWrite;
    bool closed = out->close();
    if (rc == archivers::kOk && !closed) rc = archivers::kErrorCannotWrite;
    // Asks the file for the precise cause, such as a full disk, so it has to come before out is
    // reset.
    if (rc == archivers::kErrorCannotWrite) rc = archivers::writeErrorCode(*out);
    out.reset();
    if (rc != archivers::kOk) {
      fs.removeFile(temp);
      if (rc == archivers::kErrorUserCancel) return rc;
      failed(rc);
      // The rest would fail too; a full disk is what the user has to hear about.
      if (rc == archivers::kErrorDiskSpace) return rc;
      // failed() has already merged rc into worst, so an earlier, more severe code isn't lost.
      if (rc == archivers::kErrorCannotWrite) return worst;
      continue;
    }
    if (!fs.rename(temp, target)) {
      fs.removeFile(temp);
      failed(archivers::kErrorCannotWrite);
      continue;
    }
    archivers::FileTimes times = h.windowsTimes;
    if (!times.lastWrite) times.lastWrite = h.lastWriteTime(opt.fromDosTime);
    if (times.lastWrite) fs.setTimes(target, times);
    // Set after the times, since a file already marked read-only could refuse them.
    if (h.attributes & (archivers::kAttrReadOnly | archivers::kAttrHidden | archivers::kAttrSystem))
      fs.setAttributes(target, h.attributes);
    ++rep.extracted;
  }
  // Folders last: writing their files changed their times.
  for (auto it = folderTimes.rbegin(); it != folderTimes.rend(); ++it)
    if (it->second.lastWrite) fs.setTimes(it->first, it->second);
  return worst;
}

}  // namespace lzh
