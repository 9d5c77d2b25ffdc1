#include "archivers/unlha32/command.h"

#include <cctype>

#include "archivers/core/command_line.h"
#include "base/cp932.h"
#include "base/text_codec.h"

namespace unlha {

namespace {

std::optional<CommandKind> commandFromToken(std::string_view t) {
  if (t.size() != 1) return std::nullopt;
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

bool isSwitch(std::string_view t) { return t.size() >= 2 && (t[0] == '-' || t[0] == '/'); }

// "0"/"1"/"" -> value; anything else -> nullopt.
std::optional<bool> onOff(std::string_view rest) {
  if (rest.empty() || rest == "1") return true;
  if (rest == "0") return false;
  return std::nullopt;
}

// Applies one switch (without its leading '-' or '/'); false when it is unknown.
bool applySwitch(std::string_view s, Switches& sw) {
  std::string lower;
  for (char c : s) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string_view t = lower;
  if (t == "r0") return sw.recursion = Recursion::none, true;
  if (t == "r1" || t == "r") return sw.recursion = Recursion::wildcards, true;
  if (t == "r2") return sw.recursion = Recursion::folderTrees, true;
  if (t == "x0") return sw.storePaths = false, true;
  if (t == "x" || t == "x1") return sw.storePaths = true, true;
  if (t.substr(0, 2) == "jm") {
    std::string_view n = t.substr(2);
    if (n.empty()) return sw.effort = 4, true;
    if (n.size() == 1 && n[0] >= '0' && n[0] <= '9') return sw.effort = n[0] - '0', true;
    return false;
  }
  if (t == "o5") return sw.method = PackMethod::lh5, true;
  if (t == "o6") return sw.method = PackMethod::lh6, true;
  if (t == "o7") return sw.method = PackMethod::lh7, true;
  if (t == "gw") return sw.guiSfx = true, true;
  if (t.size() == 2 && t[0] == 'h' && t[1] >= '0' && t[1] <= '2') return sw.headerLevel = t[1] - '0', true;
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

// One name a line; blank lines are skipped, quotes around a name are dropped.
bool readListFile(const std::string& nameCp932, archivers::FileSystem& fs, std::vector<std::string>& out) {
  auto utf8 = base::cp932ToUtf8(nameCp932);
  if (!utf8) return false;
  auto f = fs.openRead(*utf8);
  if (!f) return false;
  constexpr std::uint64_t kMaxListFile = 16u << 20;
  std::uint64_t size = f->size();
  if (size > kMaxListFile) return false;
  std::string text(static_cast<std::size_t>(size), '\0');
  if (f->read(reinterpret_cast<std::uint8_t*>(text.data()), text.size()) != text.size()) return false;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    std::size_t lead = line.find_first_not_of(" \t");
    line = lead == std::string::npos ? std::string() : line.substr(lead);
    if (line.size() >= 2 && line.front() == '"' && line.back() == '"') line = line.substr(1, line.size() - 2);
    if (!line.empty()) out.push_back(line);
    start = end + 1;
  }
  return true;
}

}  // namespace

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
bool needsLzhExtension(const std::string& archive, archivers::FileSystem* fs) {
  std::string ext = base::extension(archive);
  if (ext.empty()) return true;
  if (isArchiveExtension(ext) || !fs) return false;
  auto utf8 = base::cp932ToUtf8(archive);
  if (!utf8) return false;
  archivers::FileInfo info = fs->stat(*utf8);
  return !(info.exists && !info.isDirectory);
}

}  // namespace

ParseResult parseCommand(std::string_view line, archivers::FileSystem* fs) {
  ParseResult r;
  std::vector<std::string> tokens = archivers::splitCommandLine(line);
  bool haveCommand = false;
  bool haveArchive = false;
  bool baseAllowed = false;
  for (const std::string& t : tokens) {
    // "-" always starts a switch; "/" only when a switch follows, so a rooted path stays a name.
    if (isSwitch(t) && (t[0] == '-' || applySwitch(std::string_view(t).substr(1), r.command.switches))) {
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
    if (t.size() > 1 && t[0] == '@') {
      if (!fs || !readListFile(t.substr(1), *fs, r.command.files)) {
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
  if (needsLzhExtension(r.command.archive, fs)) r.command.archive += ".lzh";
  r.ok = true;
  return r;
}

bool hasWildcards(std::string_view pattern) {
  std::string name = base::fileNamePart(pattern);
  return name.find_first_of("*?") != std::string::npos;
}

namespace {

// Characters of code page 932: one or two bytes each.
std::vector<std::string_view> characters(std::string_view s) {
  std::vector<std::string_view> out;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = base::isCp932LeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

bool sameChar(std::string_view a, std::string_view b) { return base::equalsIgnoreAsciiCase(a, b); }

}  // namespace

bool matchesWildcard(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*" || pattern == "*") return true;
  std::vector<std::string_view> p = characters(pattern), n = characters(name);
  // A trailing ".*" also matches a name without a dot ("readme" for "read*.*").
  if (p.size() >= 2 && p[p.size() - 2] == "." && p.back() == "*" && name.find('.') == std::string_view::npos) {
    p.resize(p.size() - 2);
    p.push_back("*");
  }
  // Iterative matching with one back-track point for the last star.
  std::size_t pi = 0, ni = 0, starP = std::string::npos, starN = 0;
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == "?" || (p[pi] != "*" && sameChar(p[pi], n[ni])))) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == "*") {
      starP = pi++;
      starN = ni;
    } else if (starP != std::string::npos) {
      pi = starP + 1;
      ni = ++starN;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == "*") ++pi;
  return pi == p.size();
}

}  // namespace unlha
