#pragma once
// UnZip32.dll's command language, portable so that it is tested natively:
//   [-command] [-options] archive[.zip] [destination\] [@listfile | patterns]
// Commands: -x extract (default), -t test, -l / -v list. Options: -o overwrite, -n never
// overwrite, -j drop stored folders, -P<password>, -qq no progress window. Tokens follow the
// shared tokenizer (quotes group, backslashes are plain characters); a destination is the
// token after the archive that ends in a backslash, judged with code page 932 in mind.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archivers/core/file_system.h"
#include "archivers/core/operation_callbacks.h"

namespace unzip32 {

struct Command {
  char command = 'x';  // 'x', 't', 'l' or 'v'
  bool overwrite = false;
  bool neverOverwrite = false;
  bool junkPaths = false;
  bool quiet = false;  // no progress window
  std::optional<std::string> password;
  std::string archive;      // code page 932, as given
  std::string destination;  // code page 932, ends in a backslash; empty for the current folder
  std::vector<std::string> patterns;
  std::vector<std::string> listFiles;  // @files whose lines are patterns
};

// nullopt with `error` set when the line is not a valid command.
std::optional<Command> parseCommand(std::string_view line, std::string& error);

// Wildcards '*' and '?' over code page 932 names ('/' and '\' alike, ASCII case ignored).
// A pattern without a folder part also matches the name's last component.
bool matchPattern(std::string_view pattern, std::string_view name);

struct RunContext {
  archivers::FileSystem& fs;
  archivers::OperationCallbacks& callbacks;  // progress, overwrite question
  std::function<std::optional<std::string>(const std::string& name)> askPassword;
  unsigned threads = 0;
};

// Runs a parsed command; the readable log (CRLF line ends) goes to `log`.
std::int32_t runCommand(const Command& command, RunContext& context, std::string& log);

// Parses and runs.
std::int32_t runCommandLine(std::string_view line, RunContext& context, std::string& log);

// Copies the log into the caller's buffer of `size` bytes: NUL-terminated, cut before a
// character that does not fit whole. Nothing is written when `buffer` is null or size 0.
void copyToOutput(const std::string& log, char* buffer, std::size_t size);

// Code page 932 path from the command to the UTF-8 path the file-system seam takes.
std::string toSeamPath(std::string_view cp932);

}  // namespace unzip32
