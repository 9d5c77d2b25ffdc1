#pragma once
// A file system in memory for the archive targets: the archive is the fuzz input itself (never
// copied), and what an operation writes is kept only as a size and a checksum, so that members
// of several MiB cost no memory (unless the contents are asked to be kept, for an archive that
// is written and then read). Whatever is created must lie below the root ("dest") and climb
// nowhere; the worker threads of an extraction may use it at the same time.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "archivers/core/file_system.h"
#include "archivers/core/operation_callbacks.h"

namespace fuzzfs {

struct Node {
  bool directory = false;
  std::uint64_t size = 0;
  bool inOrder = true;  // every byte was written after the one before: the checksum holds
  std::uint32_t checksum = 0;
  std::vector<std::uint8_t> bytes;  // only when contents are kept
};

// The archive format's own checksum of the written bytes (CRC-16 for LZH, CRC-32 for ZIP).
using Checksum = std::uint32_t (*)(std::uint32_t sum, const std::uint8_t* data, std::size_t n);

// The fuzz input as a read-only file (never copied).
class InputFile : public archivers::File {
 public:
  InputFile(const std::uint8_t* d, std::size_t n) : d_(d), n_(n) {}
  std::size_t read(std::uint8_t* dst, std::size_t n) override {
    if (pos_ >= n_) return 0;
    n = static_cast<std::size_t>(std::min<std::uint64_t>(n, n_ - pos_));
    if (n) std::memcpy(dst, d_ + pos_, n);
    pos_ += n;
    return n;
  }
  bool write(const std::uint8_t*, std::size_t) override { return false; }
  std::uint64_t size() override { return n_; }
  bool seek(std::uint64_t o) override {
    pos_ = o;
    return true;
  }
  std::uint64_t tell() override { return pos_; }
  bool truncate(std::uint64_t) override { return false; }
  bool close() override { return true; }

 private:
  const std::uint8_t* d_;
  std::size_t n_;
  std::uint64_t pos_ = 0;
};

// Answers yes to every question: the operations run to their end.
class YesToAll : public archivers::OperationCallbacks {
 public:
  archivers::OverwriteAnswer askOverwrite(const std::string&) override { return archivers::OverwriteAnswer::yes; }
};

class MemoryFileSystem : public archivers::FileSystem {
 public:
  // `budget`: bytes all files together may take; a write past it fails as on a full disk.
  MemoryFileSystem(std::string archivePath, const std::uint8_t* data, std::size_t size, std::uint64_t budget,
                   Checksum checksum)
      : archivePath_(std::move(archivePath)), data_(data), size_(size), budget_(budget), checksum_(checksum) {}

  // Files created from now on keep their bytes and can be read back; `root` ("" for anywhere)
  // is where they may be made.
  void keepContents(std::string root) {
    keep_ = true;
    root_ = std::move(root);
  }
  // A file to read from (kept), as a user's file to be added.
  void addFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    auto node = std::make_shared<Node>();
    node->bytes = bytes;
    node->size = bytes.size();
    node->checksum = checksum_(0, bytes.data(), bytes.size());
    nodes_[path] = node;
  }

  std::unique_ptr<archivers::File> openRead(const std::string& path) override {
    if (path == archivePath_) return std::make_unique<InputFile>(data_, size_);
    return openUpdate(path);  // only kept files can be read back
  }
  std::unique_ptr<archivers::File> create(const std::string& path) override {
    check(path);
    std::lock_guard<std::mutex> lock(mutex_);
    auto node = std::make_shared<Node>();
    nodes_[path] = node;
    return std::make_unique<WrittenFile>(*this, node);
  }
  std::unique_ptr<archivers::File> openUpdate(const std::string& path) override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = nodes_.find(path);
    if (!keep_ || it == nodes_.end() || it->second->directory) return nullptr;
    return std::make_unique<WrittenFile>(*this, it->second);
  }
  archivers::FileInfo stat(const std::string& path) override {
    archivers::FileInfo info;
    if (path == archivePath_) {
      info.exists = true;
      info.size = size_;
      return info;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = nodes_.find(path);
    if (it != nodes_.end()) {
      info.exists = true;
      info.isDirectory = it->second->directory;
      info.size = it->second->size;
    }
    return info;
  }
  bool makeDirectories(const std::string& path) override {
    check(path);
    std::lock_guard<std::mutex> lock(mutex_);
    auto& node = nodes_[path];
    if (!node) {
      node = std::make_shared<Node>();
      node->directory = true;
    }
    return node->directory;
  }
  bool removeFile(const std::string& path) override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = nodes_.find(path);
    if (it == nodes_.end() || it->second->directory) return false;
    nodes_.erase(it);
    return true;
  }
  bool removeDirectory(const std::string& path) override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = nodes_.find(path);
    if (it == nodes_.end() || !it->second->directory) return false;
    nodes_.erase(it);
    return true;
  }
  bool rename(const std::string& from, const std::string& to) override {
    check(to);
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = nodes_.find(from);
    if (it == nodes_.end()) return false;
    std::shared_ptr<Node> node = it->second;
    nodes_.erase(it);
    nodes_[to] = node;
    return true;
  }
  bool setTimes(const std::string&, const archivers::FileTimes&) override { return true; }
  bool setAttributes(const std::string&, std::uint32_t) override { return true; }
  bool list(const std::string&, std::vector<archivers::DirEntry>&) override { return false; }

  // From now on the files together may take `budget` bytes (as from the constructor).
  void setBudget(std::uint64_t budget) { budget_ = budget; }

  // The files and folders left when the operation is over.
  const std::map<std::string, std::shared_ptr<Node>>& nodes() const { return nodes_; }
  std::uint64_t written() const { return written_; }

 private:
  class WrittenFile : public archivers::File {
   public:
    WrittenFile(MemoryFileSystem& fs, std::shared_ptr<Node> node) : fs_(fs), node_(std::move(node)) {}
    std::size_t read(std::uint8_t* dst, std::size_t n) override {
      const std::vector<std::uint8_t>& b = node_->bytes;
      if (pos_ >= b.size()) return 0;
      n = static_cast<std::size_t>(std::min<std::uint64_t>(n, b.size() - pos_));
      std::memcpy(dst, b.data() + pos_, n);
      pos_ += n;
      return n;
    }
    bool write(const std::uint8_t* src, std::size_t n) override {
      if (fs_.written_.fetch_add(n) + n > fs_.budget_) return false;
      if (pos_ != node_->size) node_->inOrder = false;
      node_->checksum = fs_.checksum_(node_->checksum, src, n);
      if (fs_.keep_) {
        if (node_->bytes.size() < pos_ + n) node_->bytes.resize(pos_ + n);
        if (n) std::memcpy(node_->bytes.data() + pos_, src, n);
      }
      pos_ += n;
      node_->size = std::max(node_->size, pos_);
      return true;
    }
    std::uint64_t size() override { return node_->size; }
    bool seek(std::uint64_t o) override {
      pos_ = o;
      return true;
    }
    std::uint64_t tell() override { return pos_; }
    bool truncate(std::uint64_t size) override {
      if (size != node_->size) node_->inOrder = size == 0;
      if (size == 0) node_->checksum = 0;
      node_->size = size;
      if (fs_.keep_) node_->bytes.resize(size);
      return true;
    }
    bool close() override { return true; }

   private:
    MemoryFileSystem& fs_;
    std::shared_ptr<Node> node_;
    std::uint64_t pos_ = 0;
  };

  // Everything the engine makes must lie below the root.
  void check(const std::string& path) const {
    const std::size_t n = root_.size();
    if (n && path != root_ && !(path.compare(0, n, root_) == 0 && (path[n] == '/' || path[n] == '\\'))) std::abort();
    std::size_t start = 0;
    for (;;) {
      std::size_t end = path.find_first_of("/\\", start);
      if (path.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") == 0) std::abort();
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }

  std::string archivePath_;
  const std::uint8_t* data_;
  std::size_t size_;
  std::uint64_t budget_;
  Checksum checksum_;
  bool keep_ = false;
  std::string root_ = "dest";
  std::atomic<std::uint64_t> written_{0};
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Node>> nodes_;
};

}  // namespace fuzzfs
