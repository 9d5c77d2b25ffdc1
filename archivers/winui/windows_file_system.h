#pragma once
// The file-system seam of archivers/core over the wide-character Windows API. Paths arrive
// in UTF-8 (either separator); long absolute paths get the \\?\ prefix, so deep trees extract.
#include <memory>
#include <string>

#include "archivers/core/file_system.h"

namespace winui {

std::unique_ptr<archivers::FileSystem> makeWindowsFileSystem();

// UTF-8 <-> UTF-16 for paths.
std::wstring widePath(const std::string& utf8);
std::string utf8FromWide(const std::wstring& wide);

}  // namespace winui
