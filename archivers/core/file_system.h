#pragma once
// The file-system seam of the archiver cores: they open, create and list through this
// interface and never see a platform path API. The native build uses the POSIX one below;
// the libraries supply a Windows one (wide-character API, attributes, FILETIMEs).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_stream.h"

namespace archivers {

// Windows FILETIME units: 100 ns since 1601-01-01 UTC. 0 means unknown.
struct FileTimes {
  std::uint64_t creation = 0;
  std::uint64_t lastAccess = 0;
  std::uint64_t lastWrite = 0;
};

// MS-DOS attribute bits, as archives store them.
enum FileAttribute : std::uint32_t {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
};

struct FileInfo {
  bool exists = false;
  bool isDirectory = false;
  bool isSymlink = false;  // the name itself is a link (or reparse point); not followed
  std::uint64_t size = 0;
  std::uint32_t attributes = 0;
  FileTimes times;
};

// Why an open or a write failed, where the result code a user sees depends on it.
enum class IoFailure { other, inUse, diskFull };

// An open file: reads and writes at the current position.
class File : public base::ByteReader, public base::ByteWriter {
 public:
  // Why the last write (or the flush in close()) failed.
  virtual IoFailure writeFailure() const { return IoFailure::other; }
  virtual std::uint64_t size() = 0;
  virtual bool seek(std::uint64_t offset) = 0;
  virtual std::uint64_t tell() = 0;
  // Drops everything past `size` (used to take back a partly written member).
  virtual bool truncate(std::uint64_t size) = 0;
  // Flushes and closes; false when the data may not have reached the disk.
  virtual bool close() = 0;
};

struct DirEntry {
  std::string name;  // the entry's own name, not a path
  FileInfo info;
};

// Paths are UTF-8; both '\' and '/' separate.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual std::unique_ptr<File> openRead(const std::string& path) = 0;
  // Creates the file or truncates an existing one.
  virtual std::unique_ptr<File> create(const std::string& path) = 0;
  // Opens an existing file for reading and writing (appending to an archive). Other writers
  // are kept out while it is open; readers are not.
  virtual std::unique_ptr<File> openUpdate(const std::string& path) = 0;
  // Opens for reading and keeps writers out while open: an archive being copied whole.
  virtual std::unique_ptr<File> openReadDenyWrite(const std::string& path) { return openRead(path); }
  // Why this thread's last open, create or openUpdate that returned null failed.
  virtual IoFailure lastOpenFailure() const { return IoFailure::other; }
  virtual FileInfo stat(const std::string& path) = 0;
  // Creates the folder and its missing parents; true when it exists afterwards.
  virtual bool makeDirectories(const std::string& path) = 0;
  virtual bool removeFile(const std::string& path) = 0;
  virtual bool removeDirectory(const std::string& path) = 0;  // empty folders only
  // Replaces `to` when it exists.
  virtual bool rename(const std::string& from, const std::string& to) = 0;
  virtual bool setTimes(const std::string& path, const FileTimes& times) = 0;
  virtual bool setAttributes(const std::string& path, std::uint32_t attributes) = 0;
  virtual bool list(const std::string& folder, std::vector<DirEntry>& entries) = 0;
  // The absolute form of a path (from the current folder), so that two names of one file
  // compare equal; the path itself where the system has no such notion.
  virtual std::string fullPath(const std::string& path) { return path; }
};

// A short name in the same folder for the file that becomes `path` once written whole: a name
// at the length limit still has room for it, and the same path always gets the same one.
std::string temporaryNameFor(const std::string& path);

// The result code of a failed write: not enough disk space, or a plain write error.
std::int32_t writeErrorCode(const File& file);
// The result code of an open that failed on this thread: the file is in use by another
// writer (a sharing violation), or `otherwise`.
std::int32_t openErrorCode(const FileSystem& fs, std::int32_t otherwise);

// Joins with '/' unless `folder` is empty or already ends in a separator.
std::string joinPath(std::string_view folder, std::string_view name);

// Unix seconds <-> FILETIME units.
std::uint64_t fileTimeFromUnix(std::int64_t seconds, std::uint32_t nanoseconds = 0);
std::int64_t unixFromFileTime(std::uint64_t fileTime);

#ifndef _WIN32
// The POSIX file system of the native build (tests, benchmarks, command-line tools).
std::unique_ptr<FileSystem> makePosixFileSystem();
#endif

}  // namespace archivers
