// keldora-lzh: the LZH core on the command line, for the peer tests and the benchmarks.
//   keldora-lzh a [-0|-5|-7] [-u|-f] archive path...   add files and folders (recursively)
//   keldora-lzh x [-y] archive [folder]                 extract with paths
//   keldora-lzh e [-y] archive [folder]                 extract without paths
//   keldora-lzh l archive                                list
//   keldora-lzh t archive                                test
//   keldora-lzh d archive name...                        delete members
// Local names are UTF-8; names in the archive are code page 932.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "archivers/core/file_system.h"
#include "archivers/core/folder_walk.h"
#include "archivers/core/lzh/archive.h"
#include "archivers/core/result_codes.h"
#include "base/text_codec.h"

namespace {

// Answers for the user, so that no run waits for input: -y decides for all files at once. Messages
// go to stderr and leave stdout to the listing and the counts.
class ConsoleCallbacks : public archivers::OperationCallbacks {
 public:
  bool overwrite = false;
  archivers::OverwriteAnswer askOverwrite(const std::string&) override {
    return overwrite ? archivers::OverwriteAnswer::yesToAll : archivers::OverwriteAnswer::noToAll;
  }
  void log(const std::string& line) override {
    // A line that does not convert from code page 932 is shown with its bytes unchanged.
    std::string shown = base::cp932ToUtf8(line).value_or(line);
    std::fprintf(stderr, "%s\n", shown.c_str());
  }
};

// "././docs/" becomes "docs", and inner slashes become backslashes. A lone "./" is too short for
// the first loop and ends as ".", which collect treats as a folder without a name.
std::string toArchiveName(std::string path) {
  while (path.size() > 2 && path.compare(0, 2, "./") == 0) path.erase(0, 2);
  while (!path.empty() && path.back() == '/') path.pop_back();
  std::string name = base::utf8ToCp932(path);
  // Swapping single bytes is enough, as no double-byte character of code page 932 has 0x2F as its
  // second byte.
  for (char& c : name) {
    if (c == '/') c = '\\';
  }
  return name;
}

// A named path and, for a folder, its tree, walked as the library walks it.
std::int32_t collect(archivers::FileSystem& fs, const std::string& path, std::vector<lzh::AddItem>& items) {
  archivers::FileInfo info = fs.stat(path);
  std::string name = toArchiveName(path);
  // For "." only the contents are added, without a prefix. "docs" is added itself, and its
  // contents get the prefix "docs\".
  bool named = name != "." && !name.empty();
  if (named) items.push_back({path, name});
  std::int32_t worst = archivers::kOk;
  // A link to a folder is added as an item but its target is not walked.
  if (!info.isDirectory || info.isSymlink) return worst;
  archivers::walkFolder(
      fs, path, named ? name + "\\" : std::string(),
      [&](const archivers::WalkEntry& e) {
        items.push_back({e.path, e.relative});
        return true;
      },
      [&](const std::string& line, std::int32_t rc) {
        std::fprintf(stderr, "%s\n", base::cp932ToUtf8(line).value_or(line).c_str());
        worst = archivers::moreSevere(worst, rc);
      });
  return worst;
}

// Turns a result into the exit code: 0 for success, 1 for a warning, 2 for the rest, which is also
// what usage returns.
int finish(std::int32_t rc) {
  if (rc != archivers::kOk) std::fprintf(stderr, "result 0x%04X: %s\n", rc, archivers::resultCodeText(rc));
  return rc == archivers::kOk ? 0 : (archivers::isWarning(rc) ? 1 : 2);
}

int usage() {
  std::fprintf(stderr, "usage: keldora-lzh a|x|e|l|t|d [options] archive [paths...]\n(options: -0 -5 -6 -7 store or method, -u update, -f freshen, -y overwrite, -jN threads)\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  std::string cmd = argv[1];
  lzh::AddOptions add;
  ConsoleCallbacks cb;
  unsigned threads = 0;
  int i = 2;
  // Options end at the first argument without a leading dash; a lone "-" is taken as the archive
  // name. After the archive, arguments count as paths or names even with a dash.
  for (; i < argc && argv[i][0] == '-' && argv[i][1]; ++i) {
    std::string o = argv[i];
    if (o == "-0") add.write = {lzh::Method::lh0, lzh::Effort::fast};
    else if (o == "-5") add.write = {lzh::Method::lh5, lzh::Effort::fast};
    else if (o == "-6") add.write = {lzh::Method::lh6, lzh::Effort::maximum};
    else if (o == "-7") add.write = {lzh::Method::lh7, lzh::Effort::maximum};
    else if (o == "-u") add.mode = lzh::AddMode::update;
    else if (o == "-f") add.mode = lzh::AddMode::freshen;
    else if (o == "-y") cb.overwrite = true;
    else if (o.size() > 2 && o.compare(0, 2, "-j") == 0) threads = static_cast<unsigned>(std::atoi(o.c_str() + 2));
    else return usage();
  }
  if (i >= argc) return usage();
  std::string archive = argv[i++];
  std::unique_ptr<archivers::FileSystem> fs = archivers::makePosixFileSystem();

  if (cmd == "a") {
    std::vector<lzh::AddItem> items;
    std::int32_t walked = archivers::kOk;
    // A fault in walking one path stops neither the other paths nor the adding; the worst result
    // decides the exit code.
    for (; i < argc; ++i) walked = archivers::moreSevere(walked, collect(*fs, argv[i], items));
    // Set only here because -0, -5, -6 and -7 replace add.write as a whole and would drop a count
    // given by an earlier -jN.
    add.write.threads = threads;
    return finish(archivers::moreSevere(lzh::addToArchive(*fs, archive, items, add, cb), walked));
  }
  if (cmd == "x" || cmd == "e" || cmd == "t") {
    lzh::ExtractOptions opt;
    opt.destination = i < argc ? argv[i] : ".";
    opt.withPaths = cmd != "e";
    opt.testOnly = cmd == "t";
    opt.threads = threads;
    lzh::ExtractReport report;
    std::int32_t rc = lzh::extractArchive(*fs, archive, opt, cb, &report);
    if (cmd == "t") std::printf("%zu files tested\n", report.extracted);
    return finish(rc);
  }
  if (cmd == "l") {
    std::vector<lzh::Member> members;
    std::int32_t rc = lzh::listArchive(*fs, archive, members);
    // Prints the members that were filled in even when the call failed; finish reports the failure
    // afterwards.
    for (const lzh::Member& m : members) {
      const lzh::MemberHeader& h = m.header;
      std::string name = base::cp932ToUtf8(h.name).value_or(h.name);
      std::printf("%s %12llu %12llu %04X L%d %s%s\n", h.methodId, static_cast<unsigned long long>(h.originalSize),
                  static_cast<unsigned long long>(h.packedSize), h.crc16, h.level, name.c_str(),
                  h.isDirectory() ? "\\" : "");
    }
    return finish(rc);
  }
  if (cmd == "d") {
    std::vector<std::string> names;
    // The same conversion as on adding lets "docs/a.txt" find the member "docs\a.txt".
    for (; i < argc; ++i) names.push_back(toArchiveName(argv[i]));
    std::size_t deleted = 0;
    std::int32_t rc = lzh::deleteFromArchive(
        *fs, archive,
        [&](const lzh::MemberHeader& h) {
          // One matching name is enough; with no names given, no member is chosen.
          for (const std::string& n : names)
            if (lzh::sameMemberName(n, h.name)) return true;
          return false;
        },
        cb, &deleted);
    std::printf("%zu members deleted\n", deleted);
    return finish(rc);
  }
  return usage();
}
