/*
 * Turns a command line into a Command: a one-letter command, an archive, an optional base folder,
 * file names and switches. parseCommand walks the tokens once; switches may stand anywhere, while
 * the other tokens are told apart by their order. Names stay in code page 932, and archivePath
 * also holds the archive's name in UTF-8. The file system is optional: without it list files are
 * refused and the archive path is not made full.
 */
#include "archivers/unlha32/command.h"

#include <cctype>

#include "archivers/classic/list_file.h"
#include "base/command_line.h"
#include "base/cp932.h"
#include "base/text_codec.h"

namespace unlha32 {

namespace {

std::optional<CommandKind> commandFromToken(std::string_view t) {
  if (t.size() != 1) return std::nullopt;
  // The cast matters: code page 932 bytes above 0x7F are negative as plain char, which tolower
  // does not accept.
  switch (std::tolower(static_cast<unsigned char>(t[0]))) {
    case 'a': return CommandKind::add;
    case 'u': return CommandKind::update;
    case 'f': return CommandKind::freshen;
    case 'm': return CommandKind::move;
    case 'd': return CommandKind::remove;
    case 'e': return CommandKind::extract;
    case 'x': return CommandKind::extractWithPaths;
    case 'l': return CommandKind::list;
    case 'v': return CommandKind::listVerbose;
    case 't': return CommandKind::test;
    case 's': return CommandKind::sfx;
  }
  return std::nullopt;
}

// A lone "-" or "/" is too short to be a switch and is taken as a name.
bool isSwitch(std::string_view t) { return t.size() >= 2 && (t[0] == '-' || t[0] == '/'); }

// "0"/"1"/"" -> value; anything else -> nullopt.
std::optional<bool> onOff(std::string_view rest) {
  // A bare switch means on: "n" and "n1" give true, "n0" gives false.
  if (rest.empty() || rest == "1") return true;
  if (rest == "0") return false;
  return std::nullopt;
}

// Applies one switch (without its leading '-' or '/'); false when it is unknown.
bool applySwitch(std::string_view s, Switches& sw) {
  // Switches ignore case. A refusal leaves `sw` untouched on each path, which parseCommand relies
  // on when it tries a "/" token that may turn out to be a rooted path.
  std::string lower;
  for (char c : s) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string_view t = lower;
  // The comma stores the value and then returns true; the same form is used below.
  if (t == "r0") return sw.recursion = Recursion::none, true;
  if (t == "r1" || t == "r") return sw.recursion = Recursion::wildcards, true;
  if (t == "r2") return sw.recursion = Recursion::folderTrees, true;
  if (t == "x0") return sw.storePaths = false, true;
  if (t == "x" || t == "x1") return sw.storePaths = true, true;
  if (t.substr(0, 2) == "jm") {
    std::string_view n = t.substr(2);
    // "jm" alone means 4, "jm0" to "jm9" set that digit, and "jm10" is refused.
    if (n.empty()) return sw.effort = 4, true;
    if (n.size() == 1 && n[0] >= '0' && n[0] <= '9') return sw.effort = n[0] - '0', true;
    return false;
  }
  if (t == "o5") return sw.method = PackMethod::lh5, true;
  if (t == "o6") return sw.method = PackMethod::lh6, true;
  if (t == "o7") return sw.method = PackMethod::lh7, true;
  if (t == "gw") return sw.guiSfx = true, true;
  if (t.size() == 2 && t[0] == 'h' && t[1] >= '0' && t[1] <= '2') return sw.headerLevel = t[1] - '0', true;
  // t[0] exists because isSwitch asks for at least one character after the "-" or "/".
  if (t[0] == 'n' || t[0] == 'a' || t[0] == 'c') {
    auto v = onOff(t.substr(1));
    if (!v) return false;
    if (t[0] == 'n') sw.noProgress = *v;
    if (t[0] == 'a') sw.attributes = *v;
    if (t[0] == 'c') sw.noTimeCheck = *v;
    return true;
  }
  if (t == "m0") return sw.noQuestions = false, true;
  if (t == "m1" || t == "m") return sw.noQuestions = true, true;
  return false;
}

}  // namespace

// The commands that change an archive. Note that sfx is not among them and falls to the default.
bool writesArchive(CommandKind kind) {
  switch (kind) {
    case CommandKind::add:
    case CommandKind::update:
    case CommandKind::freshen:
    case CommandKind::move:
    case CommandKind::remove:
      return true;
    default:
      return false;
  }
}

namespace {

bool isArchiveExtension(std::string_view ext) {
  for (std::string_view own : {".lzh", ".lha", ".lzs", ".exe"}) {
    if (base::equalsIgnoreAsciiCase(ext, own)) return true;
  }
  return false;
}

// "Packed" and also "a.b" get ".lzh": a dot in a name ("report.v2") makes no archive
// extension. A name that already is an archive's, or a file that is there as named, stays.
bool needsLzhExtension(const std::string& archive, const std::optional<std::string>& path,
                       archivers::FileSystem* fs) {
  std::string ext = base::extension(archive);
  if (ext.empty()) return true;
  // Without a file system or a convertible name there is no way to look, so a foreign extension is
  // kept.
  if (isArchiveExtension(ext) || !fs || !path) return false;
  archivers::FileInfo info = fs->stat(*path);
  // "report.v2" stays when such a file exists; if it is missing or a folder, the archive becomes
  // "report.v2.lzh".
  return !(info.exists && !info.isDirectory);
}

// '' is the one separator from here on, as the path rules of base/ expect.
std::string withBackslashes(std::string s) {
  for (char& c : s) {
    if (c == '/') c = '\\';  // never a trail byte in code page 932
  }
  return s;
}

}  // namespace

// Sets `ok` only at the very end, so an early return carries an error text and a partly filled
// command.
ParseResult parseCommand(std::string_view line, archivers::FileSystem* fs) {
  ParseResult r;
  std::vector<std::string> tokens = base::splitCommandLine(line);
  bool haveCommand = false;
  bool haveArchive = false;
  bool baseAllowed = false;
  for (const std::string& t : tokens) {
    // "-" always starts a switch; "/" only when a switch follows, so a rooted path stays a name.
    if (isSwitch(t) && (t[0] == '-' || applySwitch(std::string_view(t).substr(1), r.command.switches))) {
      // Only "-" tokens are applied here; a "/" token that gets this far was already applied by
      // the condition above.
      if (t[0] == '-' && !applySwitch(std::string_view(t).substr(1), r.command.switches)) {
        r.error = "unknown switch: " + t;
        return r;
      }
      continue;
    }
    if (!haveCommand) {
      auto kind = commandFromToken(t);
      if (!kind) {
        r.error = "unknown command: " + t;
        return r;
      }
      r.command.kind = *kind;
      haveCommand = true;
      continue;
    }
    if (!haveArchive) {
      r.command.archive = t;
      haveArchive = true;
      baseAllowed = true;
      continue;
    }
    if (baseAllowed && (base::endsWithBackslash(t) || t.back() == '/')) {
      r.command.baseFolder = t;
      baseAllowed = false;
      continue;
    }
    baseAllowed = false;
    // "@names.txt" takes file names from that list, while a lone "@" is an ordinary name.
    if (t.size() > 1 && t[0] == '@') {
      auto listFile = base::cp932ToUtf8(t.substr(1));
      if (!fs || !listFile || !classic::readListFile(*fs, *listFile, r.command.files)) {
        r.error = "cannot read the list file " + t.substr(1);
        return r;
      }
      continue;
    }
    if (!t.empty()) r.command.files.push_back(t);
  }
  if (!haveCommand) {
    r.error = "no command given";
    return r;
  }
  if (!haveArchive || r.command.archive.empty()) {
    r.error = "no archive given";
    return r;
  }
  Command& c = r.command;
  // Done after the loop so that names from list files are converted too.
  c.archive = withBackslashes(c.archive);
  c.baseFolder = withBackslashes(c.baseFolder);
  for (std::string& f : c.files) f = withBackslashes(f);
  std::optional<std::string> path = base::cp932ToUtf8(c.archive);
  if (needsLzhExtension(c.archive, path, fs)) {
    c.archive += ".lzh";
    // Both forms of the name must get the extension, or they would point to different files.
    if (path) *path += ".lzh";
  }
  // archivePath stays unset when the name has no UTF-8 form, yet the parse still succeeds.
  if (path) c.archivePath = fs ? fs->fullPath(*path) : *path;
  r.ok = true;
  return r;
}

bool hasWildcards(std::string_view pattern) {
  // Only the last path part counts, so "d*\a.txt" has no wildcards. The byte search is sound
  // because "*" and "?" are never trail bytes in code page 932.
  std::string name = base::fileNamePart(pattern);
  return name.find_first_of("*?") != std::string::npos;
}

}  // namespace unlha32
