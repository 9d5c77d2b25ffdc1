#pragma once
// Shared by the archive tests: temporary folders, a small tree with the cases that matter
// (nested and empty folders, empty files, Japanese names with 0x5C second bytes) and a
// byte-for-byte comparison of an extracted tree.
#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace lzhtest {

struct Tree {
  std::map<std::string, std::string> files;  // relative UTF-8 path -> contents
  std::set<std::string> folders;             // relative UTF-8 paths, empty ones included
};

std::string makeTempDir();
void removeTree(const std::string& path);
void writeFile(const std::string& path, const std::string& data);
std::string readFile(const std::string& path, bool* ok = nullptr);
bool exists(const std::string& path);

// Text, random and repeated data; ソ, 表 and 能 in file and folder names.
Tree sampleTree(bool japanese = true);
void materialize(const Tree& tree, const std::string& root);

// Compares `root` with `tree`; a peer may write a name as UTF-8 or as code page 932
// bytes, both are accepted. Returns "" when equal, else what differs.
std::string compareTree(const Tree& tree, const std::string& root);

// Runs a shell command; returns its exit status.
int run(const std::string& command);

}  // namespace lzhtest
