/*
 * Lists one folder, sorts it and hands its entries to `visit`, recursing into a folder when that
 * returns true. An unreadable folder or unusable name goes to `problem`, and the walk carries on
 * with the next entry.
 */
#include "archivers/core/folder_walk.h"

#include <algorithm>
#include <vector>

#include "archivers/core/result_codes.h"
#include "base/text_codec.h"

namespace archivers {

namespace {

std::string shownPath(const std::string& utf8) {
  std::string s = base::utf8ToCp932(utf8);
  for (char& c : s) {
    if (c == '/') c = '\\';  // never a trail byte in code page 932
  }
  return s;
}

}  // namespace

void walkFolder(FileSystem& fs, const std::string& folder, const std::string& prefix, const WalkVisit& visit,
                const WalkProblem& problem) {
  std::vector<DirEntry> entries;
  if (!fs.list(folder, entries)) {
    problem(shownPath(folder) + ": cannot read the folder", kErrorCannotRead);
    return;
  }
  std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  for (const DirEntry& e : entries) {
    std::string name = base::utf8ToCp932(e.name);
    // Converted there and back: a name that returns different would be stored as another one.
    if (base::cp932ToUtf8(name).value_or(std::string()) != e.name) {
      problem(name + ": the name has no code page 932 form (skipped)", kErrorNotFileName);
      continue;
    }
    if (e.info.isSymlink) continue;  // never followed out of the tree
    WalkEntry w{joinPath(folder, e.name), name, prefix + name, e.info};
    // Files are visited too, but the answer counts only for folders. With prefix "a\", folder b
    // passes on "a\b\".
    if (visit(w) && e.info.isDirectory) walkFolder(fs, w.path, w.relative + "\\", visit, problem);
  }
}

}  // namespace archivers
