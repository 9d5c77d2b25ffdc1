/*
 * Carries out a parsed command through the LZH core and logs the text the caller reads. runCommand
 * picks one handler by kind, and the handler's result code comes back to the caller. Names and
 * patterns stay code page 932 until toFs turns them into UTF-8 for the file system, and log lines
 * pass back through Cp932Callbacks. For the adding commands Collector first turns patterns into a
 * list of items, which runAdd hands to the core; listing, extracting, testing and deleting choose
 * members with memberSelected instead.
 */
#include "archivers/unlha32/runner.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <set>

#include "archivers/classic/individual_info.h"
#include "archivers/core/folder_walk.h"
#include "archivers/core/lzh/archive.h"
#include "archivers/core/result_codes.h"
#include "base/cp932.h"
#include "base/text_codec.h"
#include "base/wildcard.h"

namespace unlha32 {

namespace {

using archivers::FileInfo;
using archivers::OverwriteAnswer;

// Folds a result into the worst one so far, so a later success cannot hide an earlier failure.
void note(std::int32_t& worst, std::int32_t rc) { worst = archivers::moreSevere(worst, rc); }

// The core reports file-system paths in UTF-8; everything the caller sees is code page 932.
class Cp932Callbacks : public archivers::OperationCallbacks {
 public:
  // Keeps a reference only: the inner callbacks must outlive this object.
  explicit Cp932Callbacks(archivers::OperationCallbacks& inner) : inner_(inner) {}
  void beginEntry(const std::string& name, std::uint64_t size) override { inner_.beginEntry(name, size); }
  bool progress(std::uint64_t done, std::uint64_t total) override { return inner_.progress(done, total); }
  OverwriteAnswer askOverwrite(const std::string& path) override { return inner_.askOverwrite(shown(path)); }
  void log(const std::string& line) override { inner_.log(shown(line)); }

 private:
  static std::string shown(const std::string& s) {
    // Lines mix both encodings, so the bytes decide. Pure ASCII reads the same in either and is
    // not converted. Bytes that are not valid UTF-8 count as code page 932 already: 0x82 0xA0
    // starts with a byte that cannot begin a UTF-8 character, so it is left as it is.
    bool high = std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    std::string out = high && base::isValidUtf8(s) ? base::utf8ToCp932(s) : s;
    for (char& c : out) {
      if (c == '/') c = '\\';
    }
    return out;
  }
  archivers::OperationCallbacks& inner_;
};

// Empty when the name cannot be converted. Callers must test for it before they touch the file
// system.
std::optional<std::string> toFs(const std::string& cp932) { return base::cp932ToUtf8(cp932); }

// "C:name" counts as absolute too: putting the base folder in front of a drive letter would give
// no usable path.
bool isAbsolute(std::string_view p) {
  return (p.size() >= 2 && p[1] == ':') || (!p.empty() && (p[0] == '\\' || p[0] == '/'));
}

std::string slashesToBackslashes(std::string s) {
  for (char& c : s) {
    if (c == '/') c = '\\';  // never a trail byte in code page 932
  }
  return s;
}

// Drops the drive, the root and any "." or ".." components: what is left is safe to store.
std::string storableName(std::string_view path) {
  std::string p = slashesToBackslashes(std::string(path));
  if (p.size() >= 2 && p[1] == ':') p.erase(0, 2);
  std::string out;
  std::size_t i = 0;
  // Runs once more at i == size, where the rest is empty and is skipped. ".." is dropped, not
  // resolved: "C:\a\..\b" gives "a\b".
  while (i <= p.size()) {
    std::size_t j = base::findFirstOf(std::string_view(p).substr(i), "\\");
    std::size_t end = j == std::string::npos ? p.size() : i + j;
    std::string part = p.substr(i, end - i);
    if (!part.empty() && part != "." && part != "..") {
      if (!out.empty()) out += '\\';
      out += part;
    }
    i = end + 1;
  }
  return out;
}

// Ends with a backslash character (not the second byte of a double-byte one). Only a last byte
// of '\\' needs the walk over the text's characters.
bool endsWithBackslashChar(std::string_view s) { return !s.empty() && s.back() == '\\' && base::endsWithBackslash(s); }

// A lone "\" and a drive root keep theirs: "C:" without it would mean the current folder of that
// drive.
std::string withoutTrailingBackslashes(std::string s) {
  while (s.size() > 1 && endsWithBackslashChar(s) && !(s.size() == 3 && s[1] == ':')) s.pop_back();
  return s;
}

// Changes A to Z only, so the result does not depend on the locale.
std::string lowerAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// The items of an add, gathered from the patterns.
class Collector {
 public:
  // Holds references to the environment, the command and the callbacks, which must outlive the
  // collector. The archive's key is worked out once, to be compared with each file added.
  Collector(Environment& env, const Command& cmd, archivers::OperationCallbacks& cb)
      : env_(env), cmd_(cmd), cb_(cb), archiveKey_(key(cmd.archivePath)) {}

  // Works with two forms of the pattern: `full` finds the files on disk, `rel` gives the names to
  // store. A wildcard pattern walks its folder, a plain one names a single file or folder.
  // Failures are logged and kept in worst_, so the remaining patterns still run.
  void addPattern(std::string pattern) {
    const Switches& sw = cmd_.switches;
    pattern = slashesToBackslashes(pattern);
    bool hasBase = !cmd_.baseFolder.empty();
    if (hasBase) {
      // "\*.*" under a drive root given as base folder means the root's contents.
      while (!pattern.empty() && pattern[0] == '\\') pattern.erase(0, 1);
    }
    if (pattern.empty()) pattern = "*.*";
    // Base "C:\work\" and pattern "photos\*.*" give "C:\work\photos\*.*". A pattern with its own
    // drive ignores the base folder.
    std::string full = hasBase && !isAbsolute(pattern) ? cmd_.baseFolder + pattern : pattern;
    std::string rel = storableName(pattern);
    std::string trimmed = withoutTrailingBackslashes(full);
    std::string namePart = base::fileNamePart(trimmed);

    if (hasWildcards(namePart)) {
      std::string folder = base::pathWithSeparator(trimmed);
      std::string relFolder = base::pathWithSeparator(rel);
      auto folderFs = toFs(folder.empty() ? "." : folder);
      if (!folderFs) return badName(pattern);
      FileInfo info = env_.fs.stat(*folderFs);
      if (!info.isDirectory) return missing(pattern);
      bool recurse = sw.recursion != Recursion::none;
      if (sw.storePaths && recurse) addParentFolders(trimmed, rel);
      // "*.*" takes names without a dot as well, so the matcher is passed over for it.
      bool all = namePart == "*.*" || namePart == "*";
      // Counted after the parent folders went in, so only what the walk finds counts as a match.
      std::size_t before = items_.size();
      walk(*folderFs, sw.storePaths ? relFolder : std::string(), namePart, recurse, all);
      // With stored paths and recursion a named but empty folder is no failure, as
      // addParentFolders has dealt with the folder itself.
      if (items_.size() == before && !(sw.storePaths && recurse && !relFolder.empty())) {
        cb_.log(pattern + ": no file matches");
        note(worst_, archivers::kErrorNotExist);
      }
      return;
    }
    auto fullFs = toFs(trimmed);
    if (!fullFs) return badName(pattern);
    FileInfo info = env_.fs.stat(*fullFs);
    if (!info.exists) return missing(pattern);
    std::string stored = sw.storePaths ? withoutTrailingBackslashes(rel) : namePart;
    if (!info.isDirectory) {
      addItem(*fullFs, stored, false);
      return;
    }
    // `stored` is empty for a pattern such as "." that names no component. There is then no folder
    // member to write, and the contents go in without a prefix.
    if (sw.storePaths && !stored.empty()) {
      addParentFolders(trimmed, rel);
      addItem(*fullFs, stored, true);
    }
    // Only -r2 takes the contents of a folder named without wildcards; -r1 does not.
    if (sw.recursion == Recursion::folderTrees) {
      walk(*fullFs, sw.storePaths && !stored.empty() ? stored + "\\" : std::string(), "*", true, true);
    } else if (!sw.storePaths) {
      cb_.log(pattern + ": a folder (its contents go in with -r2)");
    }
  }

  std::vector<lzh::AddItem>& items() { return items_; }
  std::vector<bool>& isFolder() { return isFolder_; }
  std::int32_t worst() const { return worst_; }

 private:
  // Paths compare by their absolute form (the archive's is that already).
  std::string key(std::string abs) const {
    // Used on UTF-8 paths, where a backslash byte is never part of a longer character.
    for (char& c : abs) {
      if (c == '\\') c = '/';
    }
    return lowerAscii(abs);
  }

  void badName(const std::string& pattern) {
    cb_.log(pattern + ": not a valid name");
    note(worst_, archivers::kErrorNotFileName);
  }
  void missing(const std::string& pattern) {
    cb_.log(pattern + ": not found");
    note(worst_, archivers::kErrorNotExist);
  }

  // Folder members for the folders named in the pattern itself ("photos" of photos\*.*),
  // so an empty folder given this way is stored too.
  void addParentFolders(const std::string& full, const std::string& rel) {
    // Cuts rel off the end of full to find where the stored names begin. "C:\work\photos\*.*" has
    // 18 characters and "photos\*.*" has 10, so the first 8, "C:\work\", are the root.
    std::string root = full.substr(0, full.size() >= rel.size() ? full.size() - rel.size() : 0);
    std::string relFolder = base::pathWithSeparator(rel);
    std::size_t i = 0;
    while (true) {
      std::size_t j = base::findFirstOf(std::string_view(relFolder).substr(i), "\\");
      if (j == std::string::npos) break;
      // One prefix for each separator: "a\b\" gives "a", then "a\b", so a parent comes before its
      // child.
      std::string prefix = relFolder.substr(0, i + j);
      if (auto fs = toFs(root + prefix)) {
        if (env_.fs.stat(*fs).isDirectory) addItem(*fs, prefix, true);
      }
      i += j + 1;
    }
  }

  // `folderFs` is the UTF-8 folder to read, while `prefix` is the code page 932 start of the
  // stored names. With `all` set the pattern is not looked at.
  void walk(const std::string& folderFs, const std::string& prefix, const std::string& pattern, bool recurse,
            bool all) {
    bool storePaths = cmd_.switches.storePaths;
    archivers::walkFolder(
        env_.fs, folderFs, prefix,
        [&](const archivers::WalkEntry& e) {
          bool matches = all || base::matchesWildcard(pattern, e.name);
          const std::string& stored = storePaths ? e.relative : e.name;
          if (e.info.isDirectory) {
            // A folder whose name does not match gets no member but is still entered when
            // recursing, since files below it may match.
            if (recurse && matches && storePaths) addItem(e.path, stored, true);
            return recurse;
          }
          if (matches) addItem(e.path, stored, false);
          return false;
        },
        [&](const std::string& line, std::int32_t rc) {
          cb_.log(line);
          note(worst_, rc);
        });
  }

  void addItem(const std::string& path, const std::string& name, bool folder) {
    // Compares full paths, so the archive is recognized however the pattern reached it.
    if (!folder && key(env_.fs.fullPath(path)) == archiveKey_) return;  // the archive being written
    // The first item with a name wins, and ASCII case makes no difference. Without stored paths
    // "a\x.txt" and "b\x.txt" are both "x.txt", so the second is logged and left out; a move does
    // not remove it, because it never becomes an item. A repeated folder is passed over silently,
    // as several patterns may share a parent.
    if (!seen_.insert(lowerAscii(name)).second) {
      if (!folder) cb_.log(name + ": the same name twice (the first one is stored)");
      return;
    }
    // items_ and isFolder_ grow together: one index must mean the same entry in both.
    items_.push_back({path, name});
    isFolder_.push_back(folder);
  }

  Environment& env_;
  const Command& cmd_;
  archivers::OperationCallbacks& cb_;
  std::string archiveKey_;
  std::vector<lzh::AddItem> items_;
  std::vector<bool> isFolder_;
  std::set<std::string> seen_;
  std::int32_t worst_ = archivers::kOk;
};

// Starts from the environment's shape and overrides threads, effort and method. An explicit -o
// method wins over the effort: -jm4 alone gives lh7, while -jm4 with -o5 gives lh5 at maximum
// effort.
lzh::WriteOptions writeOptionsFor(const Switches& sw, const Environment& env) {
  lzh::WriteOptions w = env.shape;
  w.threads = env.threads;
  bool maximum = sw.effort >= 4;
  w.effort = maximum ? lzh::Effort::maximum : lzh::Effort::fast;
  switch (sw.method) {
    case PackMethod::lh5: w.method = lzh::Method::lh5; break;
    case PackMethod::lh6: w.method = lzh::Method::lh6; break;
    case PackMethod::lh7: w.method = lzh::Method::lh7; break;
    case PackMethod::automatic: w.method = maximum ? lzh::Method::lh7 : lzh::Method::lh5; break;
  }
  return w;
}

std::string ratioText(std::uint64_t packed, std::uint64_t original) {
  char buf[16];
  // Avoids dividing by zero for empty files and folders, and is as wide as the formatted text: 50
  // of 200 gives " 25.0%".
  if (original == 0) return "  0.0%";
  std::snprintf(buf, sizeof buf, "%5.1f%%", 100.0 * static_cast<double>(packed) / static_cast<double>(original));
  return buf;
}

std::string memberLine(const lzh::MemberHeader& h, bool verbose) {
  char when[32] = "                 ";
  // With no time known, `when` keeps its blanks.
  if (std::uint64_t ft = h.lastWriteTime()) {
    std::time_t t = static_cast<std::time_t>(archivers::unixFromFileTime(ft));
    std::tm tm{};
#ifdef _WIN32
    gmtime_s(&tm, &t);
#else
    gmtime_r(&t, &tm);
#endif
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &tm);
  }
  char buf[160];
  std::snprintf(buf, sizeof buf, "%12llu %12llu %s %s %s %s %04X ", static_cast<unsigned long long>(h.originalSize),
                static_cast<unsigned long long>(h.packedSize), ratioText(h.packedSize, h.originalSize).c_str(), when,
                classic::attributeText(h.attributes | (h.isDirectory() ? std::uint32_t{archivers::kAttrDirectory} : 0u)).c_str(), h.methodId,
                h.crc16);
  // The name is appended outside the fixed buffer, so a long one is not cut off.
  std::string line = buf;
  if (verbose) {
    char extra[16];
    // An OS id that is not printable ASCII is shown as '?', so no control character gets into the
    // log.
    std::snprintf(extra, sizeof extra, "L%d %c ", h.level, h.osId >= 0x20 && h.osId < 0x7F ? h.osId : '?');
    line += extra;
  }
  line += h.name;
  if (h.isDirectory()) line += '\\';
  return line;
}

const char kListHead[] = "    Original       Packed  Ratio Date       Time     Attr  Method  CRC  Name";
const char kListRule[] = "------------ ------------ ------ ------------------- ----- ------ ---- ----------------";

// Tells an archive that is not there from one that cannot be read.
std::int32_t openMembers(Environment& env, const std::string& archiveFs, std::vector<lzh::Member>& members) {
  if (!env.fs.stat(archiveFs).exists) return archivers::kErrorNotFindArcFile;
  return lzh::listArchive(env.fs, archiveFs, members);
}

std::int32_t runList(const Command& cmd, Environment& env, const std::string& archiveFs,
                     archivers::OperationCallbacks& cb) {
  std::vector<lzh::Member> members;
  std::int32_t rc = openMembers(env, archiveFs, members);
  // When reading fails part of the way, the members found so far are still listed, and the error
  // is returned after them.
  if (rc != archivers::kOk && members.empty()) return rc;
  bool verbose = cmd.kind == CommandKind::listVerbose;
  cb.log(std::string("Listing of archive : ") + cmd.archive);
  cb.log(kListHead);
  cb.log(kListRule);
  std::uint64_t original = 0, packed = 0;
  std::size_t count = 0;
  for (const lzh::Member& m : members) {
    if (!memberSelected(cmd.files, m.header.name)) continue;
    cb.log(memberLine(m.header, verbose));
    original += m.header.originalSize;
    packed += m.header.packedSize;
    ++count;
  }
  cb.log(kListRule);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%12llu %12llu %s %zu files", static_cast<unsigned long long>(original),
                static_cast<unsigned long long>(packed), ratioText(packed, original).c_str(), count);
  cb.log(buf);
  return rc;
}

std::int32_t runExtract(const Command& cmd, Environment& env, const std::string& archiveFs,
                        archivers::OperationCallbacks& cb) {
  lzh::ExtractOptions opt;
  opt.testOnly = cmd.kind == CommandKind::test;
  opt.withPaths = cmd.kind == CommandKind::extractWithPaths;
  // A test writes nothing, so it needs no destination and cannot fail on a bad base folder.
  if (!opt.testOnly) {
    auto dest = toFs(cmd.baseFolder.empty() ? std::string(".") : cmd.baseFolder);
    if (!dest) return archivers::kErrorInvalidPath;
    opt.destination = *dest;
  }
  std::vector<std::string> patterns = cmd.files;
  opt.select = [patterns](const lzh::MemberHeader& h) { return memberSelected(patterns, h.name); };
  if (!env.fs.stat(archiveFs).exists) return archivers::kErrorNotFindArcFile;
  cb.log((opt.testOnly ? "Testing " : "Extracting ") + cmd.archive);
  lzh::ExtractReport report;
  std::int32_t rc = lzh::extractArchive(env.fs, archiveFs, opt, cb, &report);
  char buf[128];
  std::snprintf(buf, sizeof buf, "%zu files %s", report.extracted, opt.testOnly ? "tested" : "extracted");
  std::string summary = buf;
  // These counts appear only when they are not zero.
  if (report.skippedExisting) summary += ", " + std::to_string(report.skippedExisting) + " existing files kept";
  if (!report.rejected.empty()) summary += ", " + std::to_string(report.rejected.size()) + " refused";
  if (!report.failed.empty()) summary += ", " + std::to_string(report.failed.size()) + " damaged";
  cb.log(summary);
  return rc;
}

std::int32_t runDelete(const Command& cmd, Environment& env, const std::string& archiveFs,
                       archivers::OperationCallbacks& cb) {
  // Must come before the core is called: memberSelected takes an empty pattern list as every
  // member, so "d" without names would delete them all.
  if (cmd.files.empty()) {
    cb.log("d: name the members to delete");
    return archivers::kErrorNotFileName;
  }
  if (!env.fs.stat(archiveFs).exists) return archivers::kErrorNotFindArcFile;
  std::vector<std::string> patterns = cmd.files;
  std::size_t deleted = 0;
  std::int32_t rc = lzh::deleteFromArchive(
      env.fs, archiveFs, [&](const lzh::MemberHeader& h) { return memberSelected(patterns, h.name); }, cb, &deleted, env.shape.bufferSize);
  cb.log(std::to_string(deleted) + " members deleted");
  return rc;
}

// Collects the items, has the core write them, and for a move then removes the sources. A pattern
// that failed does not stop the others: its code is kept in `worst` and returned at the end.
std::int32_t runAdd(const Command& cmd, Environment& env, const std::string& archiveFs,
                    archivers::OperationCallbacks& cb) {
  if (cmd.files.empty()) {
    cb.log("no files given");
    return archivers::kErrorNotFileName;
  }
  // Asked before the core writes: afterwards "Updating" and "Creating" could not be told apart.
  bool archiveExists = env.fs.stat(archiveFs).exists;
  if (cmd.kind == CommandKind::freshen && !archiveExists) return archivers::kErrorNotFindArcFile;
  Collector collector(env, cmd, cb);
  for (const std::string& p : cmd.files) collector.addPattern(p);
  std::int32_t worst = collector.worst();
  std::vector<lzh::AddItem>& items = collector.items();

  lzh::AddOptions options;
  options.write = writeOptionsFor(cmd.switches, env);
  options.mode = cmd.kind == CommandKind::update ? lzh::AddMode::update
                 : cmd.kind == CommandKind::freshen ? lzh::AddMode::freshen
                                                    : lzh::AddMode::add;
  // The add mode compares no times, so update simply becomes add. Freshen must not bring in new
  // names, so its items are first cut down to those already in the archive.
  if (cmd.switches.noTimeCheck && options.mode != lzh::AddMode::add) {
    if (options.mode == lzh::AddMode::freshen) {
      // Freshen without the time check: every item that is already a member.
      std::vector<lzh::Member> members;
      std::int32_t rc = openMembers(env, archiveFs, members);
      if (rc != archivers::kOk) return rc;
      std::vector<lzh::AddItem> kept;
      for (const lzh::AddItem& item : items) {
        for (const lzh::Member& m : members) {
          if (lzh::sameMemberName(m.header.name, item.entryName)) {
            kept.push_back(item);
            break;
          }
        }
      }
      items.swap(kept);
      // The kept items no longer line up with their flags, so these are reset to the new size.
      // Only a move reads them, and a move never comes this way.
      collector.isFolder().assign(items.size(), false);
    }
    options.mode = lzh::AddMode::add;
  }
  // An empty list is a success only for a freshen whose patterns all worked. Other commands report
  // that nothing exists, or the worse code already found.
  if (items.empty()) {
    if (worst == archivers::kOk) cb.log("nothing to add");
    return worst == archivers::kOk && cmd.kind == CommandKind::freshen ? archivers::kOk
           : worst == archivers::kOk                                   ? archivers::kErrorNotExist
                                                                       : worst;
  }
  if (cmd.switches.headerLevel != 2) cb.log("header level 2 is written");
  cb.log(std::string(archiveExists ? "Updating archive : " : "Creating archive : ") + cmd.archive);
  lzh::AddReport report;
  std::int32_t rc = lzh::addToArchive(env.fs, archiveFs, items, options, cb, &report);
  note(worst, rc);
  // Leaves before the sources are removed, so a failed write costs a move none of its files. A
  // warning goes on.
  if (archivers::isError(rc)) return rc;

  for (const lzh::Member& m : report.written) cb.log(memberLine(m.header, false));
  cb.log(std::to_string(report.stored.size()) + " files stored");

  if (cmd.kind == CommandKind::move) {
    // Files first, then the folders they leave empty, deepest first.
    std::vector<std::string> folders;
    // `stored` holds indexes into items. Only these sources are removed; an item the core did not
    // store stays on disk.
    for (std::size_t index : report.stored) {
      if (collector.isFolder()[index]) {
        folders.push_back(items[index].sourcePath);
      } else if (!env.fs.removeFile(items[index].sourcePath)) {
        cb.log(items[index].entryName + ": stored, but could not be removed");
        note(worst, archivers::kErrorCannotWrite);
      }
    }
    // A path inside another is always the longer one, so sorting by length puts "d/a/b" before
    // "d/a".
    std::sort(folders.begin(), folders.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    // The result is not looked at: a folder that stays behind does not change the command's
    // result.
    for (const std::string& f : folders) env.fs.removeDirectory(f);
  }
  return worst;
}

// The program's name as the caller sees it in the progress window.
class SfxCallbacks : public archivers::OperationCallbacks {
 public:
  // Keeps a reference to the name, so the string must outlive this object.
  SfxCallbacks(archivers::OperationCallbacks& inner, const std::string& shown) : inner_(inner), shown_(shown) {}
  void beginEntry(const std::string&, std::uint64_t size) override { inner_.beginEntry(shown_, size); }
  bool progress(std::uint64_t done, std::uint64_t total) override { return inner_.progress(done, total); }

 private:
  archivers::OperationCallbacks& inner_;
  const std::string& shown_;
};

std::int32_t runSfx(const Command& cmd, Environment& env, const std::string& archiveFs,
                    archivers::OperationCallbacks& cb) {
  std::string exe = sfxPathFor(cmd.archive);
  auto exeFs = toFs(exe);
  if (!exeFs) return archivers::kErrorInvalidPath;
  // Without a stub provider the core gets an empty stub.
  std::vector<std::uint8_t> stub = env.sfxStub ? env.sfxStub() : std::vector<std::uint8_t>();
  SfxCallbacks shown(cb, exe);
  std::int32_t rc = lzh::writeSelfExtracting(env.fs, archiveFs, stub, *exeFs, &shown, env.shape.bufferSize);
  if (rc == archivers::kErrorNotSupport) cb.log("this library has no self-extracting stub");
  if (rc == archivers::kErrorNotFindFile) cb.log(cmd.archive + ": no members to make a program of");
  if (rc == archivers::kOk) cb.log("Self-extracting archive : " + exe);
  return rc;
}

}  // namespace

// "photos.lzh" gives "photos.exe", in the same folder.
std::string sfxPathFor(const std::string& archive) { return base::withoutExtension(archive) + ".exe"; }

// One matching pattern is enough, and an empty list selects everything, so a caller for whom that
// is too much must check first. Leading ".\" parts are dropped, since stored names do not have
// them.
bool memberSelected(const std::vector<std::string>& patterns, const std::string& name) {
  if (patterns.empty()) return true;
  for (std::string p : patterns) {
    p = slashesToBackslashes(p);
    while (p.size() >= 2 && p[0] == '.' && p[1] == '\\') p.erase(0, 2);
    // Noted before the backslash is cut off: "photos\" selects what lies inside the folder, not a
    // member named "photos".
    bool folder = endsWithBackslashChar(p);
    p = withoutTrailingBackslashes(p);
    if (p.empty() || p == "*.*" || p == "*") return true;
    bool withPath = base::findFirstOf(p, "\\") != std::string::npos;
    if (hasWildcards(p)) {
      // Without a path the pattern is held against the file name alone, so "*.txt" finds
      // "docs\a.txt"; with a path it must match the whole name.
      if (base::matchesWildcard(p, withPath ? name : base::fileNamePart(name))) return true;
      continue;
    }
    if (!folder && lzh::sameMemberName(p, name)) return true;
    // A folder selects what is below it. For "photos" and "photos\a.jpg" the first 6 bytes agree
    // and the seventh is a backslash character; "photos2\a.jpg" fails on the seventh.
    if (name.size() > p.size() && lzh::sameMemberName(p, name.substr(0, p.size())) &&
        endsWithBackslashChar(std::string_view(name).substr(0, p.size() + 1))) {
      return true;
    }
    // A bare name is found at any depth: "a.txt" selects "docs\a.txt".
    if (!withPath && !folder && lzh::sameMemberName(p, base::fileNamePart(name))) return true;
  }
  return false;
}

std::int32_t runCommand(const Command& command, Environment& env) {
  Cp932Callbacks cb(env.callbacks);
  // parseCommand leaves the path empty when the name has no UTF-8 form, so no handler starts
  // without one.
  if (command.archivePath.empty()) {
    cb.log(command.archive + ": not a valid name");
    return archivers::kErrorInvalidPath;
  }
  const std::string& archiveFs = command.archivePath;
  std::int32_t rc = archivers::kOk;
  switch (command.kind) {
    case CommandKind::add:
    case CommandKind::update:
    case CommandKind::freshen:
    case CommandKind::move:
      rc = runAdd(command, env, archiveFs, cb);
      break;
    case CommandKind::remove:
      rc = runDelete(command, env, archiveFs, cb);
      break;
    case CommandKind::extract:
    case CommandKind::extractWithPaths:
    case CommandKind::test:
      rc = runExtract(command, env, archiveFs, cb);
      break;
    case CommandKind::list:
    case CommandKind::listVerbose:
      rc = runList(command, env, archiveFs, cb);
      break;
    case CommandKind::sfx:
      rc = runSfx(command, env, archiveFs, cb);
      break;
  }
  // Warnings get this line too, not only errors. It comes last, after the handler's own lines.
  if (rc != archivers::kOk) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "result 0x%04X: ", static_cast<unsigned>(rc));
    cb.log(buf + std::string(archivers::resultCodeText(rc)));
  }
  return rc;
}

// For callers that already have an Environment. A parse error is logged and returned before any
// archive is opened.
std::int32_t runCommandLine(std::string_view line, Environment& env) {
  ParseResult parsed = parseCommand(line, &env.fs);
  if (!parsed.ok) {
    env.callbacks.log(parsed.error);
    return archivers::kErrorCommandName;
  }
  return runCommand(parsed.command, env);
}

}  // namespace unlha32
