/*
 * Turns a command line into a Command in a single pass over its tokens. Option tokens may stand
 * anywhere, while the other tokens are told apart by order and shape: first the archive, then a
 * destination, list files and patterns. Checks that concern the whole line run after the loop, and
 * a failure fills `error` and returns nullopt.
 */
#include "archivers/unzip32/command.h"

#include "base/command_line.h"
#include "base/cp932.h"

namespace unzip32 {

std::optional<Command> parseCommand(std::string_view line, std::string& error) {
  Command c;
  bool haveArchive = false;
  bool haveCommand = false;
  for (const std::string& token : base::splitCommandLine(line)) {
    if (token.size() >= 2 && token[0] == '-') {
      for (std::size_t i = 1; i < token.size(); ++i) {
        char o = token[i];
        switch (o) {
          case 'x':
          case 't':
          case 'l':
          case 'v':
            // Repeating the same command letter is accepted; only two different ones conflict.
            if (haveCommand && c.command != o) {
              error = "more than one command";
              return std::nullopt;
            }
            c.command = o;
            haveCommand = true;
            break;
          case 'o':
            c.overwrite = true;
            break;
          case 'n':
            c.neverOverwrite = true;
            break;
          case 'j':
            c.junkPaths = true;
            break;
          case 'q':
            c.quiet = true;
            break;
          case 'P':
            // Takes the rest of the token, so -oPabc sets overwrite and the password "abc", and a
            // bare -P gives an empty password, which is not the same as none. Moving `i` to the
            // end keeps the password's letters from being read as options.
            c.password = token.substr(i + 1);
            i = token.size();
            break;
          default:
            error = "unknown option -" + std::string(1, o);
            return std::nullopt;
        }
      }
      continue;
    }
    if (!haveArchive) {
      c.archive = token;
      haveArchive = true;
    } else if (c.destination.empty() && c.patterns.empty() && c.listFiles.empty() && base::endsWithBackslash(token)) {
      c.destination = token;
    } else if (token.size() > 1 && token[0] == '@') {
      c.listFiles.push_back(token.substr(1));
    } else {
      c.patterns.push_back(token);
    }
  }
  if (!haveArchive || c.archive.empty()) {
    error = "no archive named";
    return std::nullopt;
  }
  if (c.overwrite && c.neverOverwrite) {
    error = "-o and -n together";
    return std::nullopt;
  }
  return c;
}

}  // namespace unzip32
