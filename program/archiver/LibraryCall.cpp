/*
 * Runs one operation against a library loaded just for it. Both public functions give withEntry a
 * lookup member and a body; it reports a missing library or entry point, and otherwise runs the
 * body before its local library object unloads.
 */
#include "archiver/LibraryCall.h"

#include "archiver/LibraryMessages.h"

namespace archiver {
namespace {

template <class Entry, class Body>
Reached withEntry(const LibraryUse& use, Entry (ArchiverLibrary::*lookUp)(const char*) const, Body&& body) {
  ArchiverLibrary library(use.library);
  if (!library.loaded()) {
    ShowLibraryMissing(use.missingKind);
    return Reached::kNoLibrary;
  }
  Entry entry = (library.*lookUp)(use.entry);
  if (!entry) {
    ShowEntryMissing(use.entry);
    return Reached::kNoEntry;
  }
  body(entry);
  return Reached::kCalled;
}

}  // namespace

Reached RunCommands(const LibraryUse& use, const std::function<void(const CommandCall& call)>& body) {
  // One buffer serves every call the body makes, so a report must be used before the next command.
  OutputBuffer output;
  return withEntry(use, &ArchiverLibrary::commandEntry, [&](CommandEntry entry) {
    body([&](HWND window, const std::string& command) {
      return entry(window, command.c_str(), output.data(), output.size());
    });
  });
}

Reached RunVersion(const LibraryUse& use, const std::function<void(WORD version)>& report) {
  return withEntry(use, &ArchiverLibrary::versionEntry, [&](VersionEntry entry) { report(entry()); });
}

}  // namespace archiver
