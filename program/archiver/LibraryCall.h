#pragma once
// One operation on an archiver library, whole: load it, look up the entry point, call it
// (with the operation's output buffer, for commands), release it. What the user is told
// when the library or the entry point is missing is said here once.
#include <windows.h>

#include <functional>
#include <string>

#include "archiver/ArchiverLibrary.h"

namespace archiver {

// The library an operation needs, the entry it calls, and the library-missing message
// kind shown when the library cannot be loaded.
struct LibraryUse {
  const char* library;
  const char* entry;
  int missingKind;
};

inline constexpr LibraryUse kLzhCommand{kUnLha32, kUnlhaEntry, 1};
inline constexpr LibraryUse kZipCommand{kUnZip32, kUnZipEntry, 2};
inline constexpr LibraryUse kLzhVersion{kUnLha32, kUnlhaVersionEntry, 3};
inline constexpr LibraryUse kZipVersion{kUnZip32, kUnZipVersionEntry, 4};

// How far an operation got.
enum class Reached {
  kNoLibrary,  // not loaded; its message was shown
  kNoEntry,    // loaded, entry missing; its message was shown, the library released
  kCalled,     // the body ran while the library was loaded
};

// One command call into the loaded library with the operation's output buffer.
using CommandCall = std::function<int(HWND window, const std::string& command)>;

// Runs `body` while the library is loaded; it may call as often as the operation needs
// (packing calls once per list entry) and reports from inside when the report must come
// before the release.
Reached RunCommands(const LibraryUse& use, const std::function<void(const CommandCall& call)>& body);

// Asks the version entry and hands its word to `report` while the library is loaded.
Reached RunVersion(const LibraryUse& use, const std::function<void(WORD version)>& report);

}  // namespace archiver
