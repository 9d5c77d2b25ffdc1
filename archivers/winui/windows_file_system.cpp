/*
 * Implements the archive code's file and file-system interfaces on the Win32 API. Paths arrive as
 * UTF-8 and pass through widePath() before a system call; names go back through utf8FromWide().
 * The open calls share one helper that wraps the handle in a file object, which collects small
 * writes and flushes them before it reads, seeks, measures or closes. The reason for a failed open
 * is kept per thread, that for a failed write in the file object.
 */
#include "archivers/winui/windows_file_system.h"

#include <windows.h>

#include <cstring>
#include <vector>

namespace winui {

std::wstring widePath(const std::string& utf8) {
  std::wstring w;
  if (!utf8.empty()) {
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    w.resize(static_cast<std::size_t>(n > 0 ? n : 0));
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
  }
  for (wchar_t& c : w) {
    if (c == L'/') c = L'\\';
  }
  // The prefixed form needs a full path, so only one starting with drive, colon and backslash
  // qualifies; "C:name" depends on the drive's current folder and does not.
  bool driveAbsolute = w.size() > 2 && w[1] == L':' && w[2] == L'\\';
  if (driveAbsolute && w.size() >= 240) {
    // Past MAX_PATH only the prefixed form works, and the system no longer tidies it: a run
    // of separators (a destination given as "out\\" or "out\/") becomes one here. It takes
    // no "." or "..", which sanitised entry names never hold.
    std::wstring tidy;
    tidy.reserve(w.size() + 4);
    for (wchar_t c : w) {
      // Keeps a backslash only if the last kept character is not one: "C:\out\\a" becomes
      // "C:\out\a".
      if (c != L'\\' || tidy.empty() || tidy.back() != L'\\') tidy += c;
    }
    w = L"\\\\?\\" + tidy;
  }
  return w;
}

std::string utf8FromWide(const std::wstring& wide) {
  if (wide.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), s.data(), n, nullptr, nullptr);
  return s;
}

namespace {

// Set only when an open fails and not reset by a later success, so it has a meaning only right
// after an open returned null on the same thread. File system objects on one thread share it.
thread_local archivers::IoFailure lastOpen = archivers::IoFailure::other;

// Separates the causes a user can act on, a file in use or a full disk, from the rest.
archivers::IoFailure failureOf(DWORD error) {
  switch (error) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return archivers::IoFailure::inUse;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return archivers::IoFailure::diskFull;
    default:
      return archivers::IoFailure::other;
  }
}

// High 1 and low 2 give 0x100000002; toFileTime() splits it the same way.
std::uint64_t fromFileTime(const FILETIME& t) {
  return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

FILETIME toFileTime(std::uint64_t v) {
  FILETIME t;
  t.dwLowDateTime = static_cast<DWORD>(v);
  t.dwHighDateTime = static_cast<DWORD>(v >> 32);
  return t;
}

// Other bits, such as the reparse point, are dropped from the reported attributes; infoFrom()
// reports that one through isSymlink.
constexpr DWORD kDosAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                 FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_ARCHIVE;

archivers::FileInfo infoFrom(DWORD attributes, const FILETIME& creation, const FILETIME& access,
                             const FILETIME& write, DWORD sizeHigh, DWORD sizeLow) {
  archivers::FileInfo info;
  info.exists = true;
  info.isDirectory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // Holds for reparse points of other kinds too, such as junctions.
  info.isSymlink = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  info.size = info.isDirectory ? 0 : ((static_cast<std::uint64_t>(sizeHigh) << 32) | sizeLow);
  info.attributes = attributes & kDosAttributes;
  info.times.creation = fromFileTime(creation);
  info.times.lastAccess = fromFileTime(access);
  info.times.lastWrite = fromFileTime(write);
  return info;
}

// Writes go through a buffer: the codecs hand over small pieces, and each system call
// costs more than the copy.
class WindowsFile : public archivers::File {
 public:
  // Takes over the handle, which close() or the destructor closes.
  explicit WindowsFile(HANDLE h) : h_(h) {}
  ~WindowsFile() override {
    if (h_ != INVALID_HANDLE_VALUE) {
      // The result is lost here, so a caller that must know whether the last bytes were written
      // calls close() first.
      flush();
      CloseHandle(h_);
    }
  }
  std::size_t read(std::uint8_t* dst, std::size_t n) override {
    // Pending writes go out first; otherwise the read would start at the wrong position and miss
    // them.
    if (!flush()) return 0;
    std::size_t total = 0;
    while (total < n) {
      // The system call takes a 32-bit count, so large requests are split: 2.5 GiB is read as 1, 1
      // and 0.5 GiB.
      DWORD want = static_cast<DWORD>(n - total > (1u << 30) ? (1u << 30) : n - total);
      DWORD got = 0;
      if (!ReadFile(h_, dst + total, want, &got, nullptr)) {
        failed_ = true;
        break;
      }
      // Success with no bytes is the end of the file: the count comes back short, but failed()
      // stays false.
      if (got == 0) break;
      total += got;
    }
    return total;
  }
  bool failed() const override { return failed_; }
  archivers::IoFailure writeFailure() const override { return writeFailure_; }
  bool write(const std::uint8_t* src, std::size_t n) override {
    // After a failed write the later ones are refused until truncate() clears the state, so no
    // data lands behind a gap.
    if (!writeOk_) return false;
    // A piece as large as the buffer skips it, but what is pending goes first to keep the order.
    if (n >= kBufferSize) return flush() && writeThrough(src, n);
    // With 200 KiB pending, a piece of 100 KiB would pass 256 KiB, so the buffer is written and
    // then holds just the new 100 KiB.
    if (buffer_.size() + n > kBufferSize && !flush()) return false;
    buffer_.insert(buffer_.end(), src, src + n);
    return true;
  }
  std::uint64_t size() override {
    // Buffered bytes are not yet in the file and would be missing from its size.
    flush();
    LARGE_INTEGER s;
    return GetFileSizeEx(h_, &s) ? static_cast<std::uint64_t>(s.QuadPart) : 0;
  }
  bool seek(std::uint64_t offset) override {
    if (!flush()) return false;
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(h_, to, nullptr, FILE_BEGIN) != 0;
  }
  std::uint64_t tell() override {
    // The system's file pointer moves only when the buffer is written, so that has to happen
    // before asking.
    flush();
    LARGE_INTEGER zero{}, at{};
    return SetFilePointerEx(h_, zero, &at, FILE_CURRENT) ? static_cast<std::uint64_t>(at.QuadPart) : 0;
  }
  bool truncate(std::uint64_t size) override {
    // Taking back what was written also ends a failed write: the buffer goes with it.
    flush();
    buffer_.clear();
    writeOk_ = true;
    LARGE_INTEGER zero{}, at{}, to;
    // SetEndOfFile cuts at the current position, so the position is saved, moved and put back. Cut
    // to 400 while at 1000, the file is again positioned at 1000, and a caller that wants to go on
    // at the new end must seek there.
    if (!SetFilePointerEx(h_, zero, &at, FILE_CURRENT)) return false;
    to.QuadPart = static_cast<LONGLONG>(size);
    bool ok = SetFilePointerEx(h_, to, nullptr, FILE_BEGIN) && SetEndOfFile(h_);
    SetFilePointerEx(h_, at, nullptr, FILE_BEGIN);
    return ok;
  }
  bool close() override {
    // A second close reports false.
    if (h_ == INVALID_HANDLE_VALUE) return false;
    bool ok = flush();
    // CloseHandle stands on the left so that the handle is closed even when the flush failed.
    ok = CloseHandle(h_) && ok;
    // Tells the destructor that nothing is left to flush or close.
    h_ = INVALID_HANDLE_VALUE;
    return ok;
  }

 private:
  static constexpr std::size_t kBufferSize = 256 * 1024;
  bool flush() {
    // With nothing pending, an earlier write failure is still reported.
    if (buffer_.empty()) return writeOk_;
    bool ok = writeThrough(buffer_.data(), buffer_.size());
    // Emptied after a failure as well: part of it may already be in the file, and a retry would
    // write that part twice.
    buffer_.clear();
    return ok;
  }
  bool writeThrough(const std::uint8_t* src, std::size_t n) {
    while (n > 0) {
      DWORD want = static_cast<DWORD>(n > (1u << 30) ? (1u << 30) : n);
      DWORD put = 0;
      bool wrote = WriteFile(h_, src, want, &put, nullptr) != 0;
      // A successful call that wrote nothing counts as a failure, since the loop would otherwise
      // never end.
      if (!wrote || put == 0) {
        // The last error has a meaning only if the call itself failed.
        writeFailure_ = wrote ? archivers::IoFailure::other : failureOf(GetLastError());
        writeOk_ = false;
        return false;
      }
      src += put;
      n -= put;
    }
    return true;
  }
  HANDLE h_;
  std::vector<std::uint8_t> buffer_;
  // Concerns reading only; write failures are kept in the two members below.
  bool failed_ = false;
  bool writeOk_ = true;
  // Tells something only after a write has failed.
  archivers::IoFailure writeFailure_ = archivers::IoFailure::other;
};

class WindowsFileSystem : public archivers::FileSystem {
 public:
  std::unique_ptr<archivers::File> openRead(const std::string& path) override {
    // Lets others keep the file open for writing, unlike openReadDenyWrite().
    return open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  }
  std::unique_ptr<archivers::File> create(const std::string& path) override {
    // An existing file is emptied.
    return open(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
  }
  std::unique_ptr<archivers::File> openUpdate(const std::string& path) override {
    return open(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
  }
  std::unique_ptr<archivers::File> openReadDenyWrite(const std::string& path) override {
    // Fails while someone has the file open for writing, and keeps new writers out as long as it
    // is open.
    return open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  }
  archivers::IoFailure lastOpenFailure() const override { return lastOpen; }
  archivers::FileInfo stat(const std::string& path) override {
    std::wstring w = widePath(path);
    // A drive root ("C:\") or a path with a trailing separator names the folder itself.
    while (w.size() > 3 && w.back() == L'\\') w.pop_back();
    // "C:" alone would mean the current folder of that drive, so it becomes "C:\".
    if (w.size() == 2 && w[1] == L':') w += L'\\';
    WIN32_FILE_ATTRIBUTE_DATA d;
    if (!GetFileAttributesExW(w.c_str(), GetFileExInfoStandard, &d)) return {};
    return infoFrom(d.dwFileAttributes, d.ftCreationTime, d.ftLastAccessTime, d.ftLastWriteTime, d.nFileSizeHigh,
                    d.nFileSizeLow);
  }
  // Creates each missing folder from the top down. For "C:\a\b" the scan starts at index 3 and
  // tries "C:\a", then "C:\a\b".
  bool makeDirectories(const std::string& path) override {
    std::wstring w = widePath(path);
    while (w.size() > 3 && w.back() == L'\\') w.pop_back();
    // Skip the root part (drive, \\?\ prefix, UNC server and share) before creating.
    std::size_t start = 0;
    if (w.rfind(L"\\\\?\\", 0) == 0) start = 4;
    if (w.size() >= start + 3 && w[start + 1] == L':') {
      start += 3;
    } else if (w.rfind(L"\\\\", 0) == 0) {
      // In "\\srv\share\a" the share ends at index 11, so the scan begins at 12 and neither server
      // nor share is created.
      std::size_t server = w.find(L'\\', 2);
      std::size_t share = server == std::wstring::npos ? server : w.find(L'\\', server + 1);
      start = share == std::wstring::npos ? w.size() : share + 1;
    }
    for (std::size_t i = start; i <= w.size(); ++i) {
      if (i == w.size() || w[i] == L'\\') {
        if (i == 0) continue;
        std::wstring part = w.substr(0, i);
        // An existing folder may also be refused for another reason, such as denied access on a
        // drive root, so the attributes decide.
        if (!CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
          DWORD a = GetFileAttributesW(part.c_str());
          if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY)) return false;
        }
      }
    }
    // "Already exists" is also reported for a plain file of that name, so the result is checked
    // once more.
    DWORD a = GetFileAttributesW(w.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
  }
  bool removeFile(const std::string& path) override {
    std::wstring w = widePath(path);
    if (DeleteFileW(w.c_str())) return true;
    // A read-only file is removed when asked to (moving files into an archive, taking back
    // an extracted file).
    DWORD a = GetFileAttributesW(w.c_str());
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY) &&
        SetFileAttributesW(w.c_str(), a & ~FILE_ATTRIBUTE_READONLY)) {
      return DeleteFileW(w.c_str()) != 0;
    }
    return false;
  }
  bool removeDirectory(const std::string& path) override { return RemoveDirectoryW(widePath(path).c_str()) != 0; }
  bool rename(const std::string& from, const std::string& to) override {
    // Replaces an existing target. Copying is not allowed for, so a move of a file to another
    // volume fails.
    return MoveFileExW(widePath(from).c_str(), widePath(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
  }
  bool setTimes(const std::string& path, const archivers::FileTimes& times) override {
    std::wstring w = widePath(path);
    // Backup semantics are needed to open a folder; the reparse flag makes the times go to a link
    // itself and not to its target.
    HANDLE h = CreateFileW(w.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    FILETIME c = toFileTime(times.creation), a = toFileTime(times.lastAccess), m = toFileTime(times.lastWrite);
    // A time of 0 means not known, and the null pointer leaves that time of the file as it is.
    BOOL ok = SetFileTime(h, times.creation ? &c : nullptr, times.lastAccess ? &a : nullptr,
                          times.lastWrite ? &m : nullptr);
    CloseHandle(h);
    return ok != 0;
  }
  bool setAttributes(const std::string& path, std::uint32_t attributes) override {
    DWORD a = attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                            FILE_ATTRIBUTE_ARCHIVE);
    // FILE_ATTRIBUTE_NORMAL stands for no attributes and clears those the file had.
    return SetFileAttributesW(widePath(path).c_str(), a ? a : FILE_ATTRIBUTE_NORMAL) != 0;
  }
  bool list(const std::string& folder, std::vector<archivers::DirEntry>& entries) override {
    std::wstring w = widePath(folder);
    // An empty folder name gives "*", the current folder, and "C:" gives "C:*", the current folder
    // of that drive.
    if (!w.empty() && w.back() != L'\\' && w.back() != L':') w += L'\\';
    w += L'*';
    WIN32_FIND_DATAW d;
    HANDLE h = FindFirstFileExW(w.c_str(), FindExInfoBasic, &d, FindExSearchNameMatch, nullptr, 0);
    // An empty drive root has not even the dot entries, so finding nothing is a success with no
    // entries added.
    if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
      if (std::wcscmp(d.cFileName, L".") == 0 || std::wcscmp(d.cFileName, L"..") == 0) continue;
      archivers::DirEntry e;
      e.name = utf8FromWide(d.cFileName);
      e.info = infoFrom(d.dwFileAttributes, d.ftCreationTime, d.ftLastAccessTime, d.ftLastWriteTime,
                        d.nFileSizeHigh, d.nFileSizeLow);
      entries.push_back(std::move(e));
    } while (FindNextFileW(h, &d));
    FindClose(h);
    return true;
  }
  std::string fullPath(const std::string& path) override {
    std::wstring w = widePath(path);
    // This count includes the terminator, that of the second call does not: for "C:\a" they are 5
    // and 4, and the resize drops the extra one.
    DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
    if (n == 0) return path;
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(w.c_str(), n, full.data(), nullptr);
    full.resize(n);
    return utf8FromWide(full);
  }

 private:
  static std::unique_ptr<archivers::File> open(const std::string& path, DWORD access, DWORD share, DWORD how) {
    HANDLE h = CreateFileW(widePath(path).c_str(), access, share, nullptr, how, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      lastOpen = failureOf(GetLastError());
      return nullptr;
    }
    return std::make_unique<WindowsFile>(h);
  }
};

}  // namespace

std::unique_ptr<archivers::FileSystem> makeWindowsFileSystem() { return std::make_unique<WindowsFileSystem>(); }

}  // namespace winui
