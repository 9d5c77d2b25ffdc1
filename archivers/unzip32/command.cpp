#include "archivers/unzip32/command.h"

#include <cstdio>
#include <memory>

#include "archivers/core/command_line.h"
#include "archivers/core/result_codes.h"
#include "archivers/core/zip/extract.h"
#include "base/cp932.h"
#include "base/text_codec.h"

namespace unzip32 {

namespace {

bool isLead(char c) { return base::isCp932LeadByte(static_cast<unsigned char>(c)); }

char foldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c == '/' ? '\\' : c; }

// Character-wise wildcard match; a double-byte character is one unit.
bool matchAt(std::string_view p, std::string_view s) {
  std::size_t pi = 0, si = 0, starP = std::string_view::npos, starS = 0;
  auto width = [](std::string_view t, std::size_t i) { return (isLead(t[i]) && i + 1 < t.size()) ? 2u : 1u; };
  while (si < s.size()) {
    if (pi < p.size() && p[pi] == '*') {
      starP = ++pi;
      starS = si;
      continue;
    }
    if (pi < p.size()) {
      std::size_t pw = width(p, pi), sw = width(s, si);
      bool same = p[pi] == '?' ? true
                  : pw == sw && (pw == 1 ? foldAscii(p[pi]) == foldAscii(s[si]) : p.substr(pi, 2) == s.substr(si, 2));
      if (same) {
        pi += p[pi] == '?' ? 1 : pw;
        si += sw;
        continue;
      }
    }
    if (starP == std::string_view::npos) return false;
    pi = starP;
    starS += width(s, starS);
    si = starS;
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

// Collects the log and passes everything else on.
class LoggingCallbacks : public archivers::OperationCallbacks {
 public:
  LoggingCallbacks(archivers::OperationCallbacks& inner, std::string& log) : inner_(inner), log_(log) {}
  void beginEntry(const std::string& name, std::uint64_t size) override { inner_.beginEntry(name, size); }
  bool progress(std::uint64_t done, std::uint64_t total) override { return inner_.progress(done, total); }
  archivers::OverwriteAnswer askOverwrite(const std::string& path) override { return inner_.askOverwrite(path); }
  void log(const std::string& line) override {
    log_ += line;
    log_ += "\r\n";
    inner_.log(line);
  }

 private:
  archivers::OperationCallbacks& inner_;
  std::string& log_;
};

std::string dosDateText(std::uint16_t date, std::uint16_t time) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u", 1980u + (date >> 9), (date >> 5) & 15u, date & 31u,
                (time >> 11) & 31u, (time >> 5) & 63u);
  return buf;
}

bool readListFile(archivers::FileSystem& fs, const std::string& cp932Path, std::vector<std::string>& patterns) {
  auto file = fs.openRead(toSeamPath(cp932Path));
  if (!file) return false;
  std::string text;
  std::uint8_t buf[4096];
  std::size_t got;
  while ((got = file->read(buf, sizeof buf)) > 0) {
    text.append(reinterpret_cast<const char*>(buf), got);
    if (text.size() > (1u << 24)) return false;
  }
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() >= 2 && line.front() == '"' && line.back() == '"') line = line.substr(1, line.size() - 2);
    if (!line.empty()) patterns.push_back(line);
    start = end + 1;
  }
  return true;
}

std::int32_t listArchive(const Command& c, RunContext& ctx, const std::string& archivePath,
                         const std::function<bool(const zip::Entry&)>& select, std::string& log) {
  auto file = ctx.fs.openRead(archivePath);
  if (!file) {
    log += "archive not found\r\n";
    return archivers::kErrorNotFindArcFile;
  }
  zip::FileSource source(std::move(file));
  zip::Archive archive;
  zip::OpenStatus status = archive.open(source);
  if (status != zip::OpenStatus::ok) {
    log += "cannot open the archive: " + archive.error() + "\r\n";
    return zip::openStatusCode(status);
  }
  const bool verbose = c.command == 'v';
  log += verbose ? "    Length     Packed Ratio Date       Time  CRC-32   Method    Name\r\n"
                 : "    Length Date       Time  Name\r\n";
  std::uint64_t total = 0, packed = 0;
  std::size_t count = 0;
  for (const zip::Entry& e : archive.entries()) {
    if (!select(e)) continue;
    char buf[160];
    if (verbose) {
      unsigned ratio = e.size ? static_cast<unsigned>((e.packedSize * 100) / e.size) : 0;
      std::snprintf(buf, sizeof buf, "%10llu %10llu %4u%% %s %08X %-9s ", static_cast<unsigned long long>(e.size),
                    static_cast<unsigned long long>(e.packedSize), ratio, dosDateText(e.dosDate, e.dosTime).c_str(),
                    static_cast<unsigned>(e.crc32), zip::methodName(e.method).c_str());
    } else {
      std::snprintf(buf, sizeof buf, "%10llu %s ", static_cast<unsigned long long>(e.size),
                    dosDateText(e.dosDate, e.dosTime).c_str());
    }
    log += buf;
    log += zip::displayName(e);
    if (e.encryption != zip::Encryption::none) log += verbose ? " (encrypted)" : "";
    log += "\r\n";
    total += e.size;
    packed += e.packedSize;
    ++count;
  }
  char buf[96];
  std::snprintf(buf, sizeof buf, "%10llu %10llu       %zu files\r\n", static_cast<unsigned long long>(total),
                static_cast<unsigned long long>(packed), count);
  log += buf;
  if (!archive.comment().empty()) log += base::utf8ToCp932(base::cp932ToUtf8(archive.comment()).value_or(archive.comment())) + "\r\n";
  return archivers::kOk;
}

}  // namespace

std::string toSeamPath(std::string_view cp932) {
  if (auto u = base::cp932ToUtf8(cp932)) return *u;
  return std::string(cp932);
}

std::optional<Command> parseCommand(std::string_view line, std::string& error) {
  Command c;
  bool haveArchive = false;
  bool haveCommand = false;
  for (const std::string& token : archivers::splitCommandLine(line)) {
    if (token.size() >= 2 && token[0] == '-') {
      for (std::size_t i = 1; i < token.size(); ++i) {
        char o = token[i];
        switch (o) {
          case 'x':
          case 't':
          case 'l':
          case 'v':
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

bool matchPattern(std::string_view pattern, std::string_view name) {
  if (matchAt(pattern, name)) return true;
  if (base::findFirstOf(pattern, "\\/") != std::string_view::npos) return false;
  std::size_t sep = base::findLastOf(name, "\\/");
  return sep != std::string_view::npos && matchAt(pattern, name.substr(sep + 1));
}

std::int32_t runCommand(const Command& c, RunContext& ctx, std::string& log) {
  std::vector<std::string> patterns = c.patterns;
  for (const std::string& listFile : c.listFiles) {
    if (!readListFile(ctx.fs, listFile, patterns)) {
      log += "cannot read the list file " + listFile + "\r\n";
      return archivers::kErrorNotFindFile;
    }
  }
  // "archive" may leave out its ".zip".
  std::string archivePath = toSeamPath(c.archive);
  if (!ctx.fs.stat(archivePath).exists && base::extension(c.archive).empty() &&
      ctx.fs.stat(archivePath + ".zip").exists) {
    archivePath += ".zip";
  }
  auto select = [&patterns](const zip::Entry& e) {
    if (patterns.empty()) return true;
    std::string name = zip::displayName(e);
    for (const std::string& p : patterns) {
      if (matchPattern(p, name)) return true;
    }
    return false;
  };
  if (c.command == 'l' || c.command == 'v') return listArchive(c, ctx, archivePath, select, log);

  zip::ExtractOptions options;
  options.destination = toSeamPath(c.destination);
  options.testOnly = c.command == 't';
  options.junkPaths = c.junkPaths;
  options.overwrite = c.overwrite ? zip::OverwriteMode::always
                      : c.neverOverwrite ? zip::OverwriteMode::never
                                         : zip::OverwriteMode::ask;
  options.password = c.password;
  options.askPassword = ctx.askPassword;
  std::size_t matched = 0;
  if (!patterns.empty()) {
    options.select = [&](const zip::Entry& e) {
      bool take = select(e);
      matched += take;
      return take;
    };
  }
  options.threads = ctx.threads;
  LoggingCallbacks callbacks(ctx.callbacks, log);
  zip::ExtractReport report = zip::extractArchive(ctx.fs, archivePath, options, callbacks);
  // Names given but none found is no success (often a destination without its backslash).
  if (report.result == 0 && !patterns.empty() && matched == 0) {
    log += "no member matches the names given\r\n";
    return archivers::kErrorNotFindFile;
  }
  return report.result;
}

std::int32_t runCommandLine(std::string_view line, RunContext& context, std::string& log) {
  std::string error;
  std::optional<Command> command = parseCommand(line, error);
  if (!command) {
    log += "bad command: " + error + "\r\n";
    return archivers::kErrorCommandName;
  }
  return runCommand(*command, context, log);
}

void copyToOutput(const std::string& log, char* buffer, std::size_t size) {
  if (!buffer || size == 0) return;
  std::size_t n = 0;
  while (n < log.size()) {
    std::size_t w = (isLead(log[n]) && n + 1 < log.size()) ? 2 : 1;
    if (n + w > size - 1) break;
    n += w;
  }
  for (std::size_t i = 0; i < n; ++i) buffer[i] = log[i];
  buffer[n] = '\0';
}

}  // namespace unzip32
