// The two libraries' command layers on any archive: a reading command (list, verbose list,
// test, extract) with switches and file patterns from the input, through the whole run of a
// command line into the in-memory file system. Nothing may be written outside the folder
// the command names, whatever the switches, patterns and archive say.
//
// Input: one byte (bit 0: UnZip32, else UnLha32; the rest picks the command), the switches up
// to a 0 byte, the patterns up to the next 0 byte, then the archive. Switches are made to
// start with '-' and patterns never end in a separator, so that neither can move the archive
// or the destination.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archivers/unlha32/runner.h"
#include "archivers/unzip32/runner.h"
#include "fuzz/common/command_input.h"
#include "fuzz/common/memory_fs.h"
#include "fuzz/common/plain.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t* p = data + 1;
  const std::uint8_t* end = data + size;
  const bool zip = data[0] & 1;
  std::string line;
  if (zip) {
    static const char* const kCommands[] = {"-x", "-t", "-l", "-v"};
    line = kCommands[(data[0] >> 1) & 3];
  } else {
    static const char* const kCommands[] = {"l", "v", "t", "e", "x", "t", "e", "x"};
    line = kCommands[(data[0] >> 1) & 7];
  }
  for (std::string t : fuzzcommand::tokens(fuzzcommand::upToZero(p, end))) line += " -" + t;
  const std::string archive = zip ? "a.zip" : "a.lzh";
  line += " " + archive + " dest\\";
  for (std::string t : fuzzcommand::tokens(fuzzcommand::upToZero(p, end))) {
    while (!t.empty() && (t.back() == '\\' || t.back() == '/')) t.pop_back();
    if (!t.empty()) line += " " + t;
  }

  fuzzfs::MemoryFileSystem fs(archive, p, static_cast<std::size_t>(end - p), 64u << 20, fuzzplain::crc32);
  fuzzfs::YesToAll callbacks;
  if (zip) {
    unzip32::RunContext context{fs, callbacks, [](const std::string&) { return std::optional<std::string>("pw"); },
                                (data[0] & 0x80) ? 1u : 4u};
    std::string log;
    unzip32::runCommandLine(line, context, log);
  } else {
    unlha32::Environment env{fs, callbacks, {}};
    unlha32::runCommandLine(line, env);
  }
  return 0;
}
