/*
 * Holds an archiver DLL loaded for the lifetime of one object and hands out its entry points as
 * typed function pointers. The constructor narrows the process's DLL search before it loads, and
 * the destructor unloads, so a pointer obtained here must not be called after the object is gone.
 */
#include "archiver/ArchiverLibrary.h"

namespace archiver {

void restrictLibrarySearch() {
  // The lambda runs once, on the first call; later calls find the static already initialised.
  static const bool restricted = [] {
    // Works everywhere: the empty folder replaces the current folder in the search.
    SetDllDirectoryA("");
    // Where available, search only the program's folder and the system folder.
    using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    auto setDefault = kernel ? reinterpret_cast<SetDefaultDllDirectoriesFn>(
                                   reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")))
                             : nullptr;
    if (setDefault) setDefault(LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    return true;
  }();
  (void)restricted;
}

ArchiverLibrary::ArchiverLibrary(const char* fileName) {
  restrictLibrarySearch();
  module_ = LoadLibraryA(fileName);
}

ArchiverLibrary::~ArchiverLibrary() {
  if (module_) FreeLibrary(module_);
}

FARPROC ArchiverLibrary::entry(const char* name) const {
  // A failed load and an unknown name both come out as null, which the casts below preserve.
  return module_ ? GetProcAddress(module_, name) : nullptr;
}

CommandEntry ArchiverLibrary::commandEntry(const char* name) const {
  return reinterpret_cast<CommandEntry>(reinterpret_cast<void*>(entry(name)));
}

VersionEntry ArchiverLibrary::versionEntry(const char* name) const {
  return reinterpret_cast<VersionEntry>(reinterpret_cast<void*>(entry(name)));
}

}  // namespace archiver
