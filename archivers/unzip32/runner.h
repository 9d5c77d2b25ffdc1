#pragma once
// Runs one UnZip32 command over the ZIP core: what the DLL's UnZip export does once the
// Windows side (file system, windows, the password dialog) is in place. Portable, so the
// whole command set is tested natively too.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "archivers/core/file_system.h"
#include "archivers/core/operation_callbacks.h"
#include "archivers/unzip32/command.h"

namespace unzip32 {

// Wildcards '*' and '?' over code page 932 names ('/' and '\' alike, ASCII case ignored).
// A pattern without a folder part also matches the name's last component.
bool matchPattern(std::string_view pattern, std::string_view name);

struct RunContext {
  archivers::FileSystem& fs;
  archivers::OperationCallbacks& callbacks;  // progress, overwrite question
  std::function<std::optional<std::string>(const std::string& name)> askPassword;
  unsigned threads = 0;
};

// Runs a parsed command; the readable log (CRLF line ends) goes to `log` and nowhere else.
std::int32_t runCommand(const Command& command, RunContext& context, std::string& log);

// Parses and runs.
std::int32_t runCommandLine(std::string_view line, RunContext& context, std::string& log);

// Code page 932 path from the command to the UTF-8 path the file-system seam takes.
std::string toSeamPath(std::string_view cp932);

}  // namespace unzip32
