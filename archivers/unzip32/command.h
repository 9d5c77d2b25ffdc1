#pragma once
// UnZip32.dll's command language, portable so that it is tested natively:
//   [-command] [-options] archive[.zip] [destination\] [@listfile | patterns]
// Commands: -x extract (default), -t test, -l / -v list. Options: -o overwrite, -n never
// overwrite, -j drop stored folders, -P<password>, -qq no progress window. Tokens follow the
// shared tokenizer (quotes group, backslashes are plain characters); a destination is the
// token after the archive that ends in a backslash, judged with code page 932 in mind.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

}  // namespace unzip32
