#pragma once
// The exports both archiver libraries share, written once over a few hooks of the format:
//
//   struct Format {
//     class Listing {                                  // the listing set's handle
//       std::int32_t open(archivers::FileSystem&, const std::string& path);
//       int findFirst(std::string_view wildcards, classic::INDIVIDUALINFO&);
//       int findNext(classic::INDIVIDUALINFO&);
//     };
//     // Runs a command string; the log for the output buffer goes to `log`.
//     static std::int32_t run(HWND, std::string_view line, archivers::FileSystem&, std::string& log);
//     static bool checkArchive(archivers::FileSystem&, const std::string& path, bool fullCrc);
//     static int fileCount(archivers::FileSystem&, const std::string& path);  // -1: no archive
//   };
//
// Paths arrive in code page 932 and go to the formats in UTF-8. Every export goes through the
// guard: one call at a time, nothing thrown across. KELDORA_CLASSIC_EXPORTS defines the
// library's exports (those KELDORA_CLASSIC_API declares) and its DllMain over them.
#include <windows.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "archivers/classic/handle_table.h"
#include "archivers/winui/classic_api.h"
#include "archivers/classic/individual_info.h"
#include "archivers/classic/output_buffer.h"
#include "archivers/core/result_codes.h"
#include "archivers/winui/export_guard.h"
#include "archivers/winui/windows_file_system.h"
#include "base/text_codec.h"

namespace winui {

template <class Format>
class ClassicExports {
  using Listing = typename Format::Listing;

 public:
  static int command(HWND window, LPCSTR line, LPSTR output, DWORD size) {
    return guardedExport(busy_, [&]() -> int {
      auto fs = makeWindowsFileSystem();
      std::string log;
      std::int32_t rc = Format::run(window, line ? line : "", *fs, log);
      classic::copyToOutputBuffer(log, output, size);
      return rc;
    });
  }

  static WORD version() { return kClassicVersion; }

  static BOOL running() { return busy_.load() ? TRUE : FALSE; }

  static BOOL checkArchive(LPCSTR archive, int mode) {
    int rc = guardedExport(busy_, [&]() -> int {
      auto path = utf8Path(archive);
      if (!path) return archivers::kErrorInvalidPath;
      auto fs = makeWindowsFileSystem();
      // The low two bits say how far to check; the higher ones are options.
      return Format::checkArchive(*fs, *path, (mode & 3) == classic::kCheckFullCrc) ? archivers::kOk
                                                                                     : archivers::kErrorNotArcFile;
    });
    return rc == archivers::kOk ? TRUE : FALSE;
  }

  static int fileCount(LPCSTR archive) {
    int count = -1;
    int rc = guardedExport(busy_, [&]() -> int {
      auto path = utf8Path(archive);
      if (!path) return archivers::kErrorInvalidPath;
      auto fs = makeWindowsFileSystem();
      count = Format::fileCount(*fs, *path);
      return archivers::kOk;
    });
    return rc == archivers::kOk ? count : -1;
  }

  static BOOL queryFunctionList(int function) { return classic::offersFunction(function) ? TRUE : FALSE; }

  static HGLOBAL openArchive(LPCSTR archive) {
    void* handle = nullptr;
    guardedExport(busy_, [&]() -> int {
      auto path = utf8Path(archive);
      if (!path) return archivers::kErrorInvalidPath;
      auto fs = makeWindowsFileSystem();
      auto listing = std::make_unique<Listing>();
      std::int32_t rc = listing->open(*fs, *path);
      if (rc != archivers::kOk) return rc;
      handle = handles_.add(std::move(listing));
      return archivers::kOk;
    });
    return static_cast<HGLOBAL>(handle);
  }

  static int closeArchive(HGLOBAL handle) {
    return guardedExport(busy_, [&]() -> int {
      return handles_.remove(handle) ? archivers::kOk : archivers::kErrorHarcIsNotOpened;
    });
  }

  static int findFirst(HGLOBAL handle, LPCSTR wildcards, classic::INDIVIDUALINFO* info) {
    return guardedExport(busy_, [&]() -> int {
      Listing* listing = handles_.find(handle);
      if (!listing) return archivers::kErrorHarcIsNotOpened;
      classic::INDIVIDUALINFO scratch;
      return listing->findFirst(wildcards ? wildcards : "", info ? *info : scratch);
    });
  }

  static int findNext(HGLOBAL handle, classic::INDIVIDUALINFO* info) {
    return guardedExport(busy_, [&]() -> int {
      Listing* listing = handles_.find(handle);
      if (!listing) return archivers::kErrorHarcIsNotOpened;
      classic::INDIVIDUALINFO scratch;
      return listing->findNext(info ? *info : scratch);
    });
  }

  // DllMain's work: the module, for the library's own resources.
  static BOOL attach(HINSTANCE instance, DWORD reason) {
    if (reason == DLL_PROCESS_ATTACH) {
      module_ = instance;
      DisableThreadLibraryCalls(instance);
    }
    return TRUE;
  }
  static HMODULE module() { return module_; }

 private:
  static std::optional<std::string> utf8Path(LPCSTR cp932) {
    if (!cp932) return std::nullopt;
    return base::cp932ToUtf8(cp932);
  }

  static inline std::atomic<bool> busy_{false};
  static inline classic::HandleTable<Listing> handles_;
  static inline HMODULE module_ = nullptr;
};

}  // namespace winui

#define KELDORA_CLASSIC_EXPORTS(PREFIX, EXPORTS)                                                                 \
  extern "C" {                                                                                                   \
  int WINAPI PREFIX(HWND window, LPCSTR commandLine, LPSTR output, DWORD size) {                                 \
    return EXPORTS::command(window, commandLine, output, size);                                                 \
  }                                                                                                              \
  WORD WINAPI PREFIX##GetVersion(void) { return EXPORTS::version(); }                                            \
  BOOL WINAPI PREFIX##GetRunning(void) { return EXPORTS::running(); }                                            \
  BOOL WINAPI PREFIX##CheckArchive(LPCSTR archive, int mode) { return EXPORTS::checkArchive(archive, mode); }    \
  int WINAPI PREFIX##GetFileCount(LPCSTR archive) { return EXPORTS::fileCount(archive); }                        \
  BOOL WINAPI PREFIX##QueryFunctionList(int function) { return EXPORTS::queryFunctionList(function); }           \
  HARC WINAPI PREFIX##OpenArchive(HWND, LPCSTR archive, DWORD) { return EXPORTS::openArchive(archive); }         \
  int WINAPI PREFIX##CloseArchive(HARC archive) { return EXPORTS::closeArchive(archive); }                       \
  int WINAPI PREFIX##FindFirst(HARC archive, LPCSTR wildcards, INDIVIDUALINFO* info) {                           \
    return EXPORTS::findFirst(archive, wildcards, info);                                                         \
  }                                                                                                              \
  int WINAPI PREFIX##FindNext(HARC archive, INDIVIDUALINFO* info) { return EXPORTS::findNext(archive, info); }   \
  BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) { return EXPORTS::attach(instance, reason); }    \
  }
