#pragma once
// Temporary folders, file helpers and peer commands for the ZIP tests.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

namespace ziptest {

namespace fs = std::filesystem;

inline fs::path makeTempDir(const std::string& tag) {
  std::string pattern = (fs::temp_directory_path() / ("keldora-" + tag + "-XXXXXX")).string();
  char* made = ::mkdtemp(pattern.data());
  return made ? fs::path(made) : fs::path();
}

class TempDir {
 public:
  explicit TempDir(const std::string& tag) : path_(makeTempDir(tag)) {}
  ~TempDir() {
    std::error_code ec;
    // Extracted files may be read-only: give write access back before removing.
    for (auto it = fs::recursive_directory_iterator(path_, ec); it != fs::recursive_directory_iterator(); ++it) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

inline void writeFile(const fs::path& p, const std::string& data) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << data;
}

inline std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every regular file and folder below `root`, by relative path ("sub/" for a folder).
inline std::map<std::string, std::string> tree(const fs::path& root) {
  std::map<std::string, std::string> out;
  if (!fs::exists(root)) return out;
  for (auto& e : fs::recursive_directory_iterator(root)) {
    std::string rel = fs::relative(e.path(), root).string();
    if (e.is_symlink()) out[rel] = "<link>";
    else if (e.is_directory()) out[rel + "/"] = "";
    else out[rel] = readFile(e.path());
  }
  return out;
}

// "" when the trees are equal, else the paths that differ (contents are too long to print).
inline std::string treeDiff(const std::map<std::string, std::string>& got, const std::map<std::string, std::string>& want) {
  std::string out;
  for (auto& [k, v] : want) {
    auto it = got.find(k);
    if (it == got.end()) out += "missing " + k + "\n";
    else if (it->second != v) out += "differs " + k + " (" + std::to_string(it->second.size()) + " vs " + std::to_string(v.size()) + " bytes)\n";
  }
  for (auto& [k, v] : got) {
    if (!want.count(k)) out += "extra " + k + "\n";
  }
  return out;
}

inline std::string randomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

inline std::string textBytes(std::size_t n, unsigned seed) {
  static const char* words[] = {"archive ", "member ", "deflate ", "window ", "カタカナ ", "folder\n", "zip ", "ratio "};
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < n) s += words[rng() % 8];
  s.resize(n);
  return s;
}

// Runs a shell command; true when it exited 0.
inline bool shell(const std::string& command) { return std::system(command.c_str()) == 0; }

inline std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

}  // namespace ziptest
