/*
 * Carries out a parsed command and writes its readable result to a log in code page 932.
 * runCommand() first merges the list files into the patterns and settles the archive's path, then
 * either lists the archive or sets up the extractor, which serves both -x and -t. Both ways choose
 * members through the same matchPattern() test. runCommandLine() puts the parser in front.
 */
#include "archivers/unzip32/runner.h"

#include <cstdio>
#include <memory>

#include "archivers/classic/list_file.h"
#include "archivers/classic/output_buffer.h"
#include "archivers/core/result_codes.h"
#include "archivers/core/zip/extract.h"
#include "base/cp932.h"
#include "base/text_codec.h"
#include "base/wildcard.h"

namespace unzip32 {

namespace {

// Unpacks the DOS bit fields: date 0x5A21 is year 1980 + 45, month 1, day 1, and time 0x6C40 is
// 13:34. The low five bits of the time, the seconds, are not shown.
std::string dosDateText(std::uint16_t date, std::uint16_t time) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u", 1980u + (date >> 9), (date >> 5) & 15u, date & 31u,
                (time >> 11) & 31u, (time >> 5) & 63u);
  return buf;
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
    // Skipped before the sums, so the last line counts just the members printed.
    if (!select(e)) continue;
    char buf[160];
    if (verbose) {
      // Whole percent, rounded down: 335 bytes packed from 1000 show as 33%. An empty member shows
      // 0, which also avoids dividing by zero.
      unsigned ratio = e.size ? static_cast<unsigned>((e.packedSize * 100) / e.size) : 0;
      std::snprintf(buf, sizeof buf, "%10llu %10llu %4u%% %s %08X %-9s ", static_cast<unsigned long long>(e.size),
                    static_cast<unsigned long long>(e.packedSize), ratio, dosDateText(e.dosDate, e.dosTime).c_str(),
                    static_cast<unsigned>(e.crc32), zip::methodName(e.method).c_str());
    } else {
      std::snprintf(buf, sizeof buf, "%10llu %s ", static_cast<unsigned long long>(e.size),
                    dosDateText(e.dosDate, e.dosTime).c_str());
    }
    log += buf;
    // Appended to the log directly rather than through `buf`, so a long name is not cut at the
    // buffer's size.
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
  // A comment that is not valid code page 932 is taken as UTF-8 and converted, so the log stays in
  // one code page.
  if (!archive.comment().empty()) log += base::utf8ToCp932(base::cp932ToUtf8(archive.comment()).value_or(archive.comment())) + "\r\n";
  return archivers::kOk;
}

}  // namespace

// Bytes that do not convert are passed on unchanged instead of failing, so the file system decides
// about such a path.
std::string toSeamPath(std::string_view cp932) {
  if (auto u = base::cp932ToUtf8(cp932)) return *u;
  return std::string(cp932);
}

// The whole name is tried first. Then "a.txt" also finds "docs/a.txt" by its last component, while
// "sub\a.txt" does not find "docs/sub/a.txt", because a pattern with a separator has to match the
// whole name.
bool matchPattern(std::string_view pattern, std::string_view name) {
  if (base::matchesWildcard(pattern, name)) return true;
  if (base::findFirstOf(pattern, "\\/") != std::string_view::npos) return false;
  std::size_t sep = base::findLastOf(name, "\\/");
  return sep != std::string_view::npos && base::matchesWildcard(pattern, name.substr(sep + 1));
}

std::int32_t runCommand(const Command& c, RunContext& ctx, std::string& log) {
  std::vector<std::string> patterns = c.patterns;
  // Lines from list files join the patterns of the command line. One unreadable file ends the
  // command before the archive is touched.
  for (const std::string& listFile : c.listFiles) {
    if (!classic::readListFile(ctx.fs, toSeamPath(listFile), patterns)) {
      log += "cannot read the list file " + listFile + "\r\n";
      return archivers::kErrorNotFindFile;
    }
  }
  // "archive" may leave out its ".zip".
  std::string archivePath = toSeamPath(c.archive);
  // "data" becomes "data.zip" only if "data" does not exist, has no extension and "data.zip" is
  // there. Otherwise the name stays as given, and opening it reports the error.
  if (!ctx.fs.stat(archivePath).exists && base::extension(c.archive).empty() &&
      ctx.fs.stat(archivePath + ".zip").exists) {
    archivePath += ".zip";
  }
  // Holds `patterns` by reference, so the list must be complete by now and outlive every use of
  // this test.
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
  // The parser refuses -o together with -n; in a Command built by hand, overwrite would win. With
  // neither, the callbacks are asked.
  options.overwrite = c.overwrite ? zip::OverwriteMode::always
                      : c.neverOverwrite ? zip::OverwriteMode::never
                                         : zip::OverwriteMode::ask;
  options.password = c.password;
  options.askPassword = ctx.askPassword;
  std::size_t matched = 0;
  // Without patterns the extractor's default selection stays in place and `matched` remains 0,
  // which is why the test after the run looks at `patterns` too.
  if (!patterns.empty()) {
    options.select = [&](const zip::Entry& e) {
      bool take = select(e);
      // Adds 1 or 0. The sum is only compared with zero.
      matched += take;
      return take;
    };
  }
  options.threads = ctx.threads;
  // Wraps the caller's callbacks and collects the text of the run, which is added to `log` once
  // extraction ends, whatever its result.
  classic::OutputLog callbacks(ctx.callbacks);
  zip::ExtractReport report = zip::extractArchive(ctx.fs, archivePath, options, callbacks);
  log += callbacks.text();
  // Names given but none found is no success (often a destination without its backslash).
  if (report.result == 0 && !patterns.empty() && matched == 0) {
    log += "no member matches the names given\r\n";
    return archivers::kErrorNotFindFile;
  }
  return report.result;
}

// A line that does not parse ends here, before any file is opened.
std::int32_t runCommandLine(std::string_view line, RunContext& context, std::string& log) {
  std::string error;
  std::optional<Command> command = parseCommand(line, error);
  if (!command) {
    log += "bad command: " + error + "\r\n";
    return archivers::kErrorCommandName;
  }
  return runCommand(*command, context, log);
}

}  // namespace unzip32
