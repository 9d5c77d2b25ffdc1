#pragma once
// One operation's hold on an archiver library: loaded by its bare name, entry points
// looked up, released when the operation ends. No handle outlives the operation.
#include <windows.h>

#include <vector>

namespace archiver {

inline constexpr char kUnLha32[] = "UnLha32.dll";
inline constexpr char kUnZip32[] = "UnZip32.dll";

inline constexpr char kUnlhaEntry[] = "Unlha";
inline constexpr char kUnZipEntry[] = "UnZip";
inline constexpr char kUnlhaVersionEntry[] = "UnlhaGetVersion";
inline constexpr char kUnZipVersionEntry[] = "UnZipGetVersion";

// int WINAPI Unlha(HWND, LPCSTR command, LPSTR output, DWORD outputSize), and UnZip alike.
using CommandEntry = int(WINAPI*)(HWND, LPCSTR, LPSTR, DWORD);
// Version times 100 (117 for 1.17).
using VersionEntry = WORD(WINAPI*)();

// The libraries write their report here; the size they are told leaves room to spare.
class OutputBuffer {
 public:
  static constexpr DWORD kSize = 65534;
  char* data() { return bytes_.data(); }
  DWORD size() const { return kSize; }

 private:
  std::vector<char> bytes_ = std::vector<char>(65535 + 1, '\0');
};

// Keeps the current folder (and PATH) out of the library search for the whole process,
// so a planted UnLha32.dll beside a document is never loaded; the program's own folder
// and the system folder stay. Idempotent; the first load runs it too.
void restrictLibrarySearch();

class ArchiverLibrary {
 public:
  explicit ArchiverLibrary(const char* fileName);
  ~ArchiverLibrary();
  ArchiverLibrary(const ArchiverLibrary&) = delete;
  ArchiverLibrary& operator=(const ArchiverLibrary&) = delete;

  bool loaded() const { return module_ != nullptr; }
  CommandEntry commandEntry(const char* name) const;
  VersionEntry versionEntry(const char* name) const;

 private:
  FARPROC entry(const char* name) const;
  HMODULE module_ = nullptr;
};

}  // namespace archiver
