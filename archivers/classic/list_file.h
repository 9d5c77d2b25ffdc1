#pragma once
// List files ("@name" on a command line): one name a line, as both libraries read them.
#include <string>
#include <vector>

#include "archivers/core/file_system.h"

namespace classic {

// Appends the names of the list file at `path` (UTF-8, for the file-system seam) to `names`:
// blanks around a line and quotes around a name are dropped, empty lines skipped. False when
// the file cannot be read or is larger than any list of names (16 MiB).
bool readListFile(archivers::FileSystem& fs, const std::string& path, std::vector<std::string>& names);

}  // namespace classic
