#pragma once
// Runs one UnLha32 command over the LZH core: what the DLL's Unlha export does once the
// Windows side (file system, windows, the stub resource) is in place. Portable, so the whole
// command set is tested natively too.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "archivers/core/file_system.h"
#include "archivers/core/lzh/archive.h"
#include "archivers/core/operation_callbacks.h"
#include "archivers/unlha32/command.h"

namespace unlha32 {

struct Environment {
  archivers::FileSystem& fs;
  // Progress, questions and the log (every line of the output, code page 932).
  archivers::OperationCallbacks& callbacks;
  // The self-extracting stub's image for "s"; empty when the library carries none.
  std::function<std::vector<std::uint8_t>()> sfxStub;
  // Threads that pack ahead; 0: as many as the machine has.
  unsigned threads = 0;
  // Where writing changes shape (its packAheadSize, segment, carefulBelow and bufferSize; the
  // rest comes from the switches): the library's own unless set. Only fuzzing sets them
  // small, so that files of a few hundred bytes take every shape.
  lzh::WriteOptions shape = {};
};

// Parses and runs `line`; 0 or a classic result code.
std::int32_t runCommandLine(std::string_view line, Environment& env);

// Runs a command as parseCommand() gave it (its archive resolved).
std::int32_t runCommand(const Command& command, Environment& env);

// True when a member name is selected by the command's file patterns (all when none):
// a pattern without '\' matches the file-name part, one with '\' the whole name, and a
// plain folder name everything under it.
bool memberSelected(const std::vector<std::string>& patterns, const std::string& name);

// The path of the self-extracting program for an archive: its extension replaced by ".exe".
std::string sfxPathFor(const std::string& archive);

}  // namespace unlha32
