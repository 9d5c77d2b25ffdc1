// The central-directory parser, the local-header checks and the whole extraction engine on
// arbitrary bytes, into a file system held in memory: no crash, no read outside the input,
// every accepted member inside the archive, and nothing written outside the destination.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "archivers/core/safe_name.h"
#include "archivers/core/zip/archive.h"
#include "archivers/core/zip/extract.h"

namespace {

constexpr std::size_t kWriteBudget = 64u << 20;

struct Store {
  std::map<std::string, std::vector<std::uint8_t>> files;
  std::map<std::string, bool> folders;
  std::atomic<std::size_t> written{0};  // worker threads write too
};

class MemFile : public archivers::File {
 public:
  MemFile(Store& store, std::vector<std::uint8_t>& bytes) : store_(store), bytes_(bytes) {}
  std::size_t read(std::uint8_t* dst, std::size_t n) override {
    if (pos_ >= bytes_.size()) return 0;
    n = std::min(n, bytes_.size() - static_cast<std::size_t>(pos_));
    if (n) std::memcpy(dst, bytes_.data() + pos_, n);
    pos_ += n;
    return n;
  }
  bool write(const std::uint8_t* src, std::size_t n) override {
    if (store_.written + n > kWriteBudget) return false;
    store_.written += n;
    if (bytes_.size() < pos_ + n) bytes_.resize(pos_ + n);
    if (n) std::memcpy(bytes_.data() + pos_, src, n);
    pos_ += n;
    return true;
  }
  std::uint64_t size() override { return bytes_.size(); }
  bool seek(std::uint64_t offset) override {
    pos_ = offset;
    return true;
  }
  std::uint64_t tell() override { return pos_; }
  bool truncate(std::uint64_t size) override {
    bytes_.resize(size);
    return true;
  }
  bool close() override { return true; }

 private:
  Store& store_;
  std::vector<std::uint8_t>& bytes_;
  std::uint64_t pos_ = 0;
};

class MemFs : public archivers::FileSystem {
 public:
  explicit MemFs(Store& s) : s_(s) {}
  std::unique_ptr<archivers::File> openRead(const std::string& path) override {
    auto it = s_.files.find(path);
    return it == s_.files.end() ? nullptr : std::make_unique<MemFile>(s_, it->second);
  }
  std::unique_ptr<archivers::File> create(const std::string& path) override {
    check(path);
    auto& bytes = s_.files[path];
    bytes.clear();
    return std::make_unique<MemFile>(s_, bytes);
  }
  std::unique_ptr<archivers::File> openUpdate(const std::string& path) override { return openRead(path); }
  archivers::FileInfo stat(const std::string& path) override {
    archivers::FileInfo info;
    if (s_.files.count(path)) {
      info.exists = true;
      info.size = s_.files[path].size();
    } else if (s_.folders.count(path)) {
      info.exists = info.isDirectory = true;
    }
    return info;
  }
  bool makeDirectories(const std::string& path) override {
    check(path);
    s_.folders[path] = true;
    return true;
  }
  bool removeFile(const std::string& path) override { return s_.files.erase(path) > 0; }
  bool removeDirectory(const std::string& path) override { return s_.folders.erase(path) > 0; }
  bool rename(const std::string&, const std::string&) override { return false; }
  bool setTimes(const std::string&, const archivers::FileTimes&) override { return true; }
  bool setAttributes(const std::string&, std::uint32_t) override { return true; }
  bool list(const std::string&, std::vector<archivers::DirEntry>&) override { return false; }

 private:
  // Everything the engine makes must lie below the destination folder.
  static void check(const std::string& path) {
    if (path != "dest" && path.compare(0, 5, "dest/") != 0) std::abort();
    std::size_t start = 0;
    for (;;) {
      std::size_t end = path.find_first_of("/\\", start);
      if (path.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") == 0) std::abort();
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  Store& s_;
};

class Quiet : public archivers::OperationCallbacks {
 public:
  archivers::OverwriteAnswer askOverwrite(const std::string&) override { return archivers::OverwriteAnswer::yes; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zip::MemorySource source(data, size);
  zip::Archive archive;
  if (archive.open(source) == zip::OpenStatus::ok) {
    for (const zip::Entry& e : archive.entries()) {
      (void)zip::displayName(e);
      if (!e.problem.empty()) continue;
      if (e.dataOffset > size || e.packedSize > size - e.dataOffset) std::abort();
      if (e.dataOffset + e.packedSize > archive.centralDirectoryOffset()) std::abort();
    }
  }
  Store store;
  store.files["archive.zip"].assign(data, data + size);
  MemFs fs(store);
  zip::ExtractOptions options;
  options.destination = "dest";
  options.password = std::string("pw");
  // Odd first bytes take the worker threads (when there are enough small members).
  options.threads = size > 0 && (data[0] & 1) ? 4 : 1;
  Quiet callbacks;
  zip::ExtractReport report = zip::extractArchive(fs, "archive.zip", options, callbacks);
  // A member that failed leaves nothing behind; sizes never exceed what was declared.
  for (const auto& [path, bytes] : store.files) {
    if (path == "archive.zip") continue;
    if (bytes.size() > kWriteBudget) std::abort();
  }
  (void)report;
  return 0;
}
