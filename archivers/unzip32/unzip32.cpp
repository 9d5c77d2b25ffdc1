// UnZip32.dll: the classic exports over the portable command layer. Every export catches
// everything and returns a code; one call runs at a time.
#include "archivers/unzip32/unzip32.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <set>

#include "archivers/core/result_codes.h"
#include "archivers/unzip32/command.h"
#include "archivers/unzip32/listing.h"
#include "archivers/winui/export_guard.h"
#include "archivers/winui/password_dialog.h"
#include "archivers/winui/window_callbacks.h"
#include "archivers/winui/windows_file_system.h"

namespace {

constexpr WORD kVersion = 106;  // 1.06, as in the version resource

// Shared by every export that goes through the guard, so a call made while another runs is refused
// rather than queued.
std::atomic<bool> busy{false};

// Open listing handles; a handle not in here is refused, not dereferenced.
std::mutex handlesMutex;
// Each pointer here is an owned listing: UnZipOpenArchive puts it in, and UnZipCloseArchive takes
// it out and deletes it.
std::set<unzip32::ArchiveListing*> handles;

// The lock covers only the lookup. The returned pointer stays valid because callers hold `busy`,
// which keeps UnZipCloseArchive from deleting the listing meanwhile; call this only from inside
// the guard.
unzip32::ArchiveListing* listingFor(HARC harc) {
  std::lock_guard<std::mutex> lock(handlesMutex);
  auto* p = static_cast<unzip32::ArchiveListing*>(harc);
  return handles.count(p) ? p : nullptr;
}

// For the BOOL exports: FALSE whenever the body could not run.
template <class Body>
BOOL guardedBool(Body&& body) noexcept {
  // The body yields 1 or 0, and a code from the guard itself is neither. Comparing with 1
  // therefore turns a refused or failed call into FALSE, where a test for nonzero would report
  // success.
  int r = winui::guardedExport(busy, [&] { return body() ? 1 : 0; });
  return r == 1 ? TRUE : FALSE;
}

}  // namespace

extern "C" {

int WINAPI UnZip(HWND hwnd, LPCSTR szCmdLine, LPSTR szOutput, DWORD dwSize) {
  return winui::guardedExport(busy, [&]() -> int {
    std::string log;
    std::string error;
    std::optional<unzip32::Command> command;
    // A null line skips the parser and leaves `command` empty, so it takes the same error path as
    // a bad line, with "none" as the reason.
    if (szCmdLine) command = unzip32::parseCommand(szCmdLine, error);
    if (!command) {
      log = "bad command: " + (szCmdLine ? error : std::string("none")) + "\r\n";
      // The log is copied out on this path too, so the caller can read why the command was
      // refused.
      unzip32::copyToOutput(log, szOutput, dwSize);
      return archivers::kErrorCommandName;
    }
    winui::WindowOptions windows;
    windows.owner = hwnd;
    windows.archive = command->archive;
    windows.showProgress = !command->quiet;
    auto fs = winui::makeWindowsFileSystem();
    winui::WindowCallbacks callbacks(windows);
    // The context keeps references to the file system and the callbacks, so both are created first
    // and live until the command is done. The window handle is captured by value for the password
    // question.
    unzip32::RunContext context{*fs, callbacks,
                                [hwnd](const std::string& name) { return winui::askPassword(hwnd, name); }};
    int code = unzip32::runCommand(*command, context, log);
    unzip32::copyToOutput(log, szOutput, dwSize);
    return code;
  });
}

WORD WINAPI UnZipGetVersion() { return kVersion; }

// Reads the flag without going through the guard; otherwise the call would be refused in just the
// case it has to report.
BOOL WINAPI UnZipGetRunning() { return busy.load() ? TRUE : FALSE; }

BOOL WINAPI UnZipCheckArchive(LPCSTR szFileName, int iMode) {
  return guardedBool([&] {
    // A null name is answered with FALSE before any file system is made.
    if (!szFileName) return false;
    auto fs = winui::makeWindowsFileSystem();
    // CHECKARCHIVE_FULLCRC (2) asks for every member to be decoded; other bits (SFX ...) do not.
    return unzip32::checkArchive(*fs, szFileName, (iMode & 2) != 0);
  });
}

int WINAPI UnZipGetFileCount(LPCSTR szArcFile) {
  int r = winui::guardedExport(busy, [&] {
    if (!szArcFile) return -1;
    auto fs = winui::makeWindowsFileSystem();
    return unzip32::fileCount(*fs, szArcFile);
  });
  return r >= 0x8000 ? -1 : r;
}

// Needs neither the guard nor an archive, so it also answers while a command runs.
BOOL WINAPI UnZipQueryFunctionList(int iFunction) {
  switch (iFunction) {
    case unzip32::kIsArc:
    case unzip32::kIsArcGetVersion:
    case unzip32::kIsArcGetRunning:
    case unzip32::kIsArcCheckArchive:
    case unzip32::kIsArcGetFileCount:
    case unzip32::kIsArcQueryFunctionList:
    case unzip32::kIsArcOpenArchive:
    case unzip32::kIsArcCloseArchive:
    case unzip32::kIsArcFindFirst:
    case unzip32::kIsArcFindNext:
      return TRUE;
    default:
      return FALSE;
  }
}

// The guard's result code is dropped: the caller learns of a refusal, a bad name or an unreadable
// archive only through the null handle.
HARC WINAPI UnZipOpenArchive(HWND, LPCSTR szFileName, DWORD) {
  unzip32::ArchiveListing* made = nullptr;
  winui::guardedExport(busy, [&]() -> int {
    if (!szFileName) return archivers::kErrorNotFindArcFile;
    auto listing = std::make_unique<unzip32::ArchiveListing>();
    auto fs = winui::makeWindowsFileSystem();
    std::int32_t code = listing->open(*fs, szFileName);
    if (code != 0) return code;
    // Taken after the archive has been read, so the lock is held just for the insertion.
    std::lock_guard<std::mutex> lock(handlesMutex);
    // Inserted while the unique_ptr still owns the listing: if the set throws, the listing is
    // freed and `made` stays null. Releasing first would leak it.
    handles.insert(listing.get());
    made = listing.release();
    return 0;
  });
  return made;
}

int WINAPI UnZipCloseArchive(HARC harc) {
  return winui::guardedExport(busy, [&]() -> int {
    std::lock_guard<std::mutex> lock(handlesMutex);
    auto* p = static_cast<unzip32::ArchiveListing*>(harc);
    // The set decides whether the handle is live. Closing the same handle twice finds nothing the
    // second time and returns the error instead of deleting again.
    if (!handles.erase(p)) return archivers::kErrorHarcIsNotOpened;
    delete p;
    return 0;
  });
}

int WINAPI UnZipFindFirst(HARC harc, LPCSTR szWildName, unzip32::INDIVIDUALINFO* lpSubInfo) {
  return winui::guardedExport(busy, [&]() -> int {
    unzip32::ArchiveListing* listing = listingFor(harc);
    if (!listing) return archivers::kErrorHarcIsNotOpened;
    // Receives the record when the caller passes null, so the search still runs and its result
    // code tells whether a member was found. A null pattern becomes "".
    unzip32::INDIVIDUALINFO scratch;
    return listing->findFirst(szWildName ? szWildName : "", lpSubInfo ? *lpSubInfo : scratch);
  });
}

// Takes no pattern: the search started by UnZipFindFirst continues from what the listing behind
// the handle remembers, so separate handles keep separate searches.
int WINAPI UnZipFindNext(HARC harc, unzip32::INDIVIDUALINFO* lpSubInfo) {
  return winui::guardedExport(busy, [&]() -> int {
    unzip32::ArchiveListing* listing = listingFor(harc);
    if (!listing) return archivers::kErrorHarcIsNotOpened;
    unzip32::INDIVIDUALINFO scratch;
    return listing->findNext(lpSubInfo ? *lpSubInfo : scratch);
  });
}

// Accepts each notification without doing any work of its own.
BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

}  // extern "C"
