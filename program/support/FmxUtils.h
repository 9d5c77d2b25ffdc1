#pragma once
// Starting documents and programs through the shell.
#include <windows.h>

#include <string>

// Opens `file` with its default verb, owned by the main window. Every text is handed
// over whole, however long. The result is not reported: callers have nothing to do
// about a shell that refused.
void LaunchViaShell(const std::string& file, const std::string& parameters, const std::string& directory,
                    int showCommand);
// The same with an explicit owner window.
void LaunchViaShell(HWND owner, const std::string& file, const std::string& parameters,
                    const std::string& directory, int showCommand);

namespace support {

// "<Windows folder>\explorer.exe": Explorer by its full path, never looked up elsewhere
// (a folder being shown may hold a file of that name).
std::string explorerPath();

// Loads a library from the system folder only, by full path.
HMODULE loadSystemLibrary(const char* fileName);

}  // namespace support
