/*
 * Writes generated folder trees to disk and checks an extracted folder against the same in-memory
 * description. materialize puts a Tree under a root, a test archives and extracts it, and
 * compareTree then looks up each listed entry and counts what is there. The shell commands wrap
 * paths in single quotes, so a path must not contain one itself.
 */
#include "test_tree.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "base/text_codec.h"

namespace lzhtest {

std::string makeTempDir() {
  char tmpl[] = "/tmp/keldora-lzh-XXXXXX";
  // mkdtemp replaces the X's in place, so the template has to be a writable array; its text is
  // copied into the returned string before the array goes out of scope.
  return mkdtemp(tmpl);
}

void removeTree(const std::string& path) { run("rm -rf '" + path + "'"); }

void writeFile(const std::string& path, const std::string& data) {
  std::size_t cut = path.find_last_of('/');
  if (cut != std::string::npos) run("mkdir -p '" + path.substr(0, cut) + "'");
  std::ofstream(path, std::ios::binary) << data;
}

std::string readFile(const std::string& path, bool* ok) {
  std::ifstream in(path, std::ios::binary);
  // Taken before reading, so a caller can tell a missing file from an empty one: both return "".
  if (ok) *ok = static_cast<bool>(in);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

Tree sampleTree(bool japanese) {
  Tree t;
  std::mt19937 rng(7);
  std::string text;
  // 7919 and 1000 share no factor, so the number takes 1000 different values before it repeats: 0,
  // 919, 838 and so on.
  for (int i = 0; i < 4000; ++i) text += "line " + std::to_string(i * 7919 % 1000) + " of the sample text\n";
  std::string noise(70000, '\0');
  for (char& c : noise) c = static_cast<char>(rng());
  std::string runs(200000, 'a');
  t.folders = {"top", "top/empty", "top/a", "top/a/b", "top/a/b/c"};
  t.files["top/readme.txt"] = text;
  t.files["top/a/noise.bin"] = noise;
  t.files["top/a/b/runs.dat"] = runs;
  t.files["top/a/b/c/empty.txt"] = "";
  t.files["top/a/one.txt"] = "x";
  if (japanese) {
    t.folders.insert("top/ソ表能");
    t.files["top/ソ表能/表能ソ.txt"] = text.substr(0, 5000);
    t.files["top/能力.txt"] = "能";
    t.files["top/日本語.txt"] = "no 0x5C second byte in this name";
  }
  return t;
}

void materialize(const Tree& tree, const std::string& root) {
  for (const std::string& d : tree.folders) run("mkdir -p '" + root + "/" + d + "'");
  for (const auto& f : tree.files) writeFile(root + "/" + f.first, f.second);
}

namespace {
std::string asCp932(const std::string& utf8) { return base::utf8ToCp932(utf8); }
}  // namespace

std::string compareTree(const Tree& tree, const std::string& root) {
  std::string diff;
  // Falls back to the code page 932 path without checking it; the caller's stat or open reports
  // the entry when neither form exists.
  auto locate = [&](const std::string& rel) {
    std::string a = root + "/" + rel;
    if (exists(a)) return a;
    return root + "/" + asCp932(rel);
  };
  for (const std::string& d : tree.folders) {
    struct stat st;
    if (::stat(locate(d).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) diff += "missing folder " + d + "\n";
  }
  for (const auto& f : tree.files) {
    bool ok = false;
    std::string got = readFile(locate(f.first), &ok);
    if (!ok) diff += "missing file " + f.first + "\n";
    else if (got != f.second) diff += "content differs: " + f.first + "\n";
  }
  // Nothing else may appear.
  std::string count = "find '" + root + "' -mindepth 1 | wc -l";
  FILE* p = popen(count.c_str(), "r");
  unsigned n = 0;
  if (p) {
    if (fscanf(p, "%u", &n) != 1) n = 0;
    pclose(p);
  }
  // The full sample has 6 folders and 8 files, so 14 entries are expected; a stray one makes 15
  // and is reported. A count that could not be read stays 0.
  if (n != tree.folders.size() + tree.files.size())
    diff += "entry count " + std::to_string(n) + " != " + std::to_string(tree.folders.size() + tree.files.size()) + "\n";
  return diff;
}

int run(const std::string& command) {
  int st = std::system(command.c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

}  // namespace lzhtest
