// POSIX implementation of the file-system seam, for the native build.
#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "archivers/core/file_system.h"

namespace archivers {

namespace {

// Turns 'a\b' into 'a/b'; the calls below pass their paths through it, so callers may use either
// separator.
std::string toPosix(const std::string& path) {
  std::string p = path;
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  return p;
}

// Owns the descriptor: it is closed by close() or, failing that, by the destructor.
class PosixFile : public File {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  // Loops because one ::read may return less than asked; a count below n therefore means the end
  // or an error, and failed() tells which. Bytes read before an error are still returned.
  std::size_t read(std::uint8_t* dst, std::size_t n) override {
    std::size_t total = 0;
    while (total < n) {
      ssize_t got = ::read(fd_, dst + total, n - total);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) failed_ = true;
      if (got <= 0) break;
      total += static_cast<std::size_t>(got);
    }
    return total;
  }
  bool failed() const override { return failed_; }
  IoFailure writeFailure() const override { return failure_; }
  // Repeats after partial writes. On false, part of the data may already be in the file, and
  // writeFailure() gives the reason.
  bool write(const std::uint8_t* src, std::size_t n) override {
    while (n > 0) {
      ssize_t put = ::write(fd_, src, n);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        // errno has a meaning only when the call returned a negative value, so a write of 0 bytes
        // counts as `other`.
        failure_ = put < 0 && (errno == ENOSPC || errno == EDQUOT) ? IoFailure::diskFull : IoFailure::other;
        return false;
      }
      src += put;
      n -= static_cast<std::size_t>(put);
    }
    return true;
  }
  std::uint64_t size() override {
    struct stat st;
    return ::fstat(fd_, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  }
  bool seek(std::uint64_t offset) override {
    return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
  }
  std::uint64_t tell() override { return static_cast<std::uint64_t>(::lseek(fd_, 0, SEEK_CUR)); }
  bool truncate(std::uint64_t size) override { return ::ftruncate(fd_, static_cast<off_t>(size)) == 0; }
  // fd_ is cleared first so that the destructor does not close the same number again, which could
  // by then belong to another file. A second call returns false.
  bool close() override {
    int fd = fd_;
    fd_ = -1;
    return fd >= 0 && ::close(fd) == 0;
  }

 private:
  int fd_;
  bool failed_ = false;
  IoFailure failure_ = IoFailure::other;
};

FileInfo infoFromStat(const struct stat& st) {
  FileInfo info;
  info.exists = true;
  info.isSymlink = S_ISLNK(st.st_mode);
  info.isDirectory = S_ISDIR(st.st_mode);
  info.size = info.isDirectory ? 0 : static_cast<std::uint64_t>(st.st_size);
  info.attributes = info.isDirectory ? kAttrDirectory : kAttrArchive;
  if (!(st.st_mode & S_IWUSR)) info.attributes |= kAttrReadOnly;
  info.times.lastWrite = fileTimeFromUnix(st.st_mtim.tv_sec, static_cast<std::uint32_t>(st.st_mtim.tv_nsec));
  info.times.lastAccess = fileTimeFromUnix(st.st_atim.tv_sec, static_cast<std::uint32_t>(st.st_atim.tv_nsec));
  // The stat fields used here hold no creation time, so the last write time stands in for it.
  info.times.creation = info.times.lastWrite;
  return info;
}

class PosixFileSystem : public FileSystem {
 public:
  std::unique_ptr<File> openRead(const std::string& path) override { return open(path, O_RDONLY); }
  std::unique_ptr<File> create(const std::string& path) override {
    return open(path, O_RDWR | O_CREAT | O_TRUNC);
  }
  std::unique_ptr<File> openUpdate(const std::string& path) override { return open(path, O_RDWR); }
  // Uses lstat, so a symbolic link is described itself and not its target; on failure the default
  // FileInfo comes back.
  FileInfo stat(const std::string& path) override {
    struct stat st;
    if (::lstat(toPosix(path).c_str(), &st) != 0) return FileInfo{};
    return infoFromStat(st);
  }
  bool makeDirectories(const std::string& path) override {
    std::string p = toPosix(path);
    // Makes each prefix in turn: 'a/b/c' gives 'a', 'a/b', 'a/b/c'. Starting at 1 skips the empty
    // prefix before a leading slash.
    for (std::size_t i = 1; i <= p.size(); ++i) {
      if (i == p.size() || p[i] == '/') {
        std::string part = p.substr(0, i);
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
      }
    }
    // EEXIST was accepted above even for a plain file, so the end result is checked here. stat
    // follows links, so a link to a folder passes.
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }
  bool removeFile(const std::string& path) override { return ::unlink(toPosix(path).c_str()) == 0; }
  bool removeDirectory(const std::string& path) override { return ::rmdir(toPosix(path).c_str()) == 0; }
  bool rename(const std::string& from, const std::string& to) override {
    return ::rename(toPosix(from).c_str(), toPosix(to).c_str()) == 0;
  }
  bool setTimes(const std::string& path, const FileTimes& times) override {
    struct timespec ts[2];
    auto fill = [](struct timespec& t, std::uint64_t ft) {
      // A time of 0 means not known, and UTIME_OMIT leaves that time of the file as it is.
      if (ft == 0) {
        t.tv_sec = 0;
        t.tv_nsec = UTIME_OMIT;
      } else {
        t.tv_sec = unixFromFileTime(ft);
        // The remainder below one second is in units of 100 ns: 1234567 becomes 123456700 ns.
        t.tv_nsec = static_cast<long>((ft % 10000000ULL) * 100);
      }
    };
    fill(ts[0], times.lastAccess);
    fill(ts[1], times.lastWrite);
    return ::utimensat(AT_FDCWD, toPosix(path).c_str(), ts, AT_SYMLINK_NOFOLLOW) == 0;
  }
  bool setAttributes(const std::string& path, std::uint32_t attributes) override {
    struct stat st;
    std::string p = toPosix(path);
    if (::lstat(p.c_str(), &st) != 0) return false;
    mode_t mode = st.st_mode & 07777;
    // Read-only clears the write bits of owner, group and others, but lifting it gives back only
    // the owner's: 0644 becomes 0444, and 0444 becomes 0644.
    mode = (attributes & kAttrReadOnly) ? (mode & ~0222) : (mode | S_IWUSR);
    return ::chmod(p.c_str(), mode) == 0;
  }
  // Appends to `entries` without clearing it, in the order readdir gives, which is not sorted.
  bool list(const std::string& folder, std::vector<DirEntry>& entries) override {
    std::string p = toPosix(folder);
    DIR* dir = ::opendir(p.c_str());
    if (!dir) return false;
    while (struct dirent* d = ::readdir(dir)) {
      std::string name = d->d_name;
      if (name == "." || name == "..") continue;
      DirEntry e;
      e.name = name;
      e.info = stat(joinPath(p, name));
      entries.push_back(std::move(e));
    }
    ::closedir(dir);
    return true;
  }

 private:
  static std::unique_ptr<File> open(const std::string& path, int flags) {
    // O_CLOEXEC keeps the descriptor from programs started later; 0666 is narrowed by the umask
    // and matters only when the file is created.
    int fd = ::open(toPosix(path).c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    return std::make_unique<PosixFile>(fd);
  }
};

}  // namespace

std::unique_ptr<FileSystem> makePosixFileSystem() { return std::make_unique<PosixFileSystem>(); }

}  // namespace archivers
#endif
