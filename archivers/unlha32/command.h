#pragma once
// An UnLha32 command string taken apart:
//   [command] [switches] archive[.lzh] [base_folder\] [files or @listfile]
// Portable: names stay code page 932 bytes, as the caller wrote them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archivers/core/file_system.h"

namespace unlha32 {

enum class CommandKind { add, update, freshen, move, remove, extract, extractWithPaths, list, listVerbose, test, sfx };

enum class Recursion { none, wildcards, folderTrees };  // -r0, -r1, -r2

enum class PackMethod { automatic, lh5, lh6, lh7 };  // -o5, -o6, -o7

struct Switches {
  Recursion recursion = Recursion::none;
  bool storePaths = false;      // -x, -x1: names relative to the base folder; -x0 names only
  int effort = 0;               // -jm<n>; 4 and above is the core's maximum
  PackMethod method = PackMethod::automatic;
  bool guiSfx = false;          // -gw
  bool noProgress = false;      // -n
  bool noQuestions = false;     // -m1
  bool attributes = false;      // -a: store and restore hidden/system/read-only
  bool noTimeCheck = false;     // -c: u and f replace without comparing times
  int headerLevel = 2;          // -h0, -h1, -h2
};

struct Command {
  CommandKind kind = CommandKind::list;
  Switches switches;
  std::string archive;          // with ".lzh" added unless it names an archive or an existing file
  // The archive for the file system: UTF-8, absolute when parsed with a file system; empty
  // when the name has no UTF-8 form.
  std::string archivePath;
  std::string baseFolder;       // ends in a separator; empty when none was given
  std::vector<std::string> files;  // patterns in the order given, list files expanded
};

struct ParseResult {
  bool ok = false;
  Command command;
  std::string error;  // English, for the output buffer
};

// Reads list files ("@name") through `fs`; a null fs refuses them. The archive's name is
// resolved here, once: its extension settled and its path made absolute by `fs`.
ParseResult parseCommand(std::string_view line, archivers::FileSystem* fs);

// True for the commands that write the archive.
bool writesArchive(CommandKind kind);

// True when a pattern holds '*' or '?' (in its last component, as the matcher reads it).
bool hasWildcards(std::string_view pattern);

}  // namespace unlha32
