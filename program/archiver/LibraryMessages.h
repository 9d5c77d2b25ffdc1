#pragma once
// What the user is told when an archiver library or one of its entry points is missing.
// Texts are code page 932.
#include <string>

namespace archiver {

// Kind 1: UnLha32.dll for packing, conversion or extraction; 2: UnZip32.dll for
// extraction; 3 and 4: the same libraries for their version commands.
std::string libraryMissingText(int kind);  // empty for any other kind
void ShowLibraryMissing(int kind);         // shows nothing for any other kind

// For "Unlha", "UnZip", "UnlhaGetVersion", "UnZipGetVersion".
std::string entryMissingText(const char* entryName);
void ShowEntryMissing(const char* entryName);

// The plain message box: OK only, no icon, the application title as caption, modal to
// the program's windows, centred on the screen; closed, it gives the activation back to
// the window that had it.
void ShowPlainMessage(const std::string& text);

inline constexpr char kApplicationTitle[] = "Brennix File Packer";

}  // namespace archiver
