// UnLha32's writing commands (a, u, f, m, d, s) with switches and patterns from the input,
// through the whole run of a command line, on a small tree of source files in memory. After
// every command the archive must still be sound and hold exactly the bytes of the files it
// names; a command that fails leaves the archive as it was; d removes what its patterns select
// and nothing else; m removes only files that are now in the archive; s gives a program that
// lists as the archive. Nothing is created or renamed outside the archive's folder, nor
// removed but by m.
//
// Input: one byte (bit 0: the archive starts as the input's tail, else there is none; bits
// 1-2: one to four commands; bit 3: the sources have contents, else they are empty; bits 4-6:
// the sources' times; bit 7: two packing threads, else one), then per command one byte (bits
// 0-2 the command, bits 3-4 the base folder, bits 5-6 sources whose time moves on a day
// before it runs, bit 7 the disk fills up after a few hundred bytes), its switches up to a 0 byte and its patterns up to the next. The rest of the
// input is the sources' contents, cut in five. Empty sources are stored without the encoder,
// whose set-up for every add (about a MiB of match tables) would cost most of the time: the
// command layer is the same either way, and lzh_add fuzzes the packing.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archivers/core/lzh/archive.h"
#include "archivers/core/result_codes.h"
#include "archivers/unlha32/command.h"
#include "archivers/unlha32/runner.h"
#include "fuzz/common/command_input.h"
#include "fuzz/common/memory_fs.h"
#include "fuzz/common/plain.h"

namespace {

// A failed check names itself: the function is inlined, so a debugger shows only the abort.
[[noreturn]] void failed(const char* what, int line) {
  std::fprintf(stderr, "commands_write: check failed at line %d: %s\n", line, what);
  std::abort();
}
#define check(ok) ((ok) ? void() : failed(#ok, __LINE__))

// "a\b/./c/" -> "a/b/c": one spelling per file, as a real file system has.
std::string key(std::string_view path) {
  std::string out;
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t j = path.find_first_of("/\\", i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
    if (!part.empty() && part != ".") {
      if (!out.empty()) out += '/';
      out += part;
    }
    i = j + 1;
  }
  return out;
}

bool under(const std::string& k, std::string_view folder) {
  return k.size() > folder.size() && k.compare(0, folder.size(), folder) == 0 && k[folder.size()] == '/';
}

// The memory file system with paths as a real one spells them, folders to list, file times,
// and the places a writing command may touch.
class TreeFileSystem : public fuzzfs::MemoryFileSystem {
 public:
  TreeFileSystem() : MemoryFileSystem("", nullptr, 0, 64u << 20, fuzzplain::crc32) { keepContents(""); }
  bool mayRemoveSources = false;
  std::map<std::string, std::uint64_t> times;

  // Every file is kept, so reading is opening for update without the check.
  std::unique_ptr<archivers::File> openRead(const std::string& p) override {
    return MemoryFileSystem::openUpdate(key(p));
  }
  std::unique_ptr<archivers::File> create(const std::string& p) override {
    check(inArchiveFolder(key(p)));
    return MemoryFileSystem::create(key(p));
  }
  std::unique_ptr<archivers::File> openUpdate(const std::string& p) override {
    check(inArchiveFolder(key(p)));
    return MemoryFileSystem::openUpdate(key(p));
  }
  archivers::FileInfo stat(const std::string& p) override {
    const std::string k = key(p);
    archivers::FileInfo info;
    if (k.empty()) {
      info.exists = info.isDirectory = true;
      return info;
    }
    info = MemoryFileSystem::stat(k);
    auto t = times.find(k);
    if (t != times.end()) info.times.lastWrite = t->second;
    return info;
  }
  bool makeDirectories(const std::string& p) override {
    check(key(p) == "w");
    return true;
  }
  // m removes what it stored, wherever it came from (the archive's own folder too, which is
  // not empty, so it stays).
  bool removeFile(const std::string& p) override {
    check(inArchiveFolder(key(p)) || mayRemoveSources);
    return MemoryFileSystem::removeFile(key(p));
  }
  bool removeDirectory(const std::string& p) override {
    const std::string k = key(p);
    check(mayRemoveSources);
    for (const auto& entry : nodes()) {
      if (under(entry.first, k)) return false;
    }
    return MemoryFileSystem::removeDirectory(k);
  }
  bool rename(const std::string& from, const std::string& to) override {
    check(inArchiveFolder(key(from)) && inArchiveFolder(key(to)));
    return MemoryFileSystem::rename(key(from), key(to));
  }
  bool setTimes(const std::string& p, const archivers::FileTimes& t) override {
    check(inArchiveFolder(key(p)));
    times[key(p)] = t.lastWrite;
    return true;
  }
  bool setAttributes(const std::string& p, std::uint32_t) override {
    check(inArchiveFolder(key(p)));
    return true;
  }
  bool list(const std::string& p, std::vector<archivers::DirEntry>& entries) override {
    const std::string k = key(p);
    if (!k.empty() && !stat(k).isDirectory) return false;
    for (const auto& [path, node] : nodes()) {
      if (!(k.empty() || under(path, k))) continue;
      std::string rest = path.substr(k.empty() ? 0 : k.size() + 1);
      if (rest.find('/') != std::string::npos) continue;
      entries.push_back({rest, stat(path)});
    }
    return true;
  }
  std::string fullPath(const std::string& p) override { return "/" + key(p); }

  const fuzzfs::Node* file(const std::string& k) const {
    auto it = nodes().find(k);
    return it == nodes().end() || it->second->directory ? nullptr : it->second.get();
  }
  void addFolder(const std::string& k) { MemoryFileSystem::makeDirectories(k); }

 private:
  static bool inArchiveFolder(const std::string& k) { return under(k, "w") && k.find('/', 2) == std::string::npos; }
};

// The command layer reads, writes and copies in pieces of this much, so that files of a few
// hundred bytes take several.
constexpr std::size_t kPiece = 512;

const char* const kSources[] = {"src/a.txt", "src/B.TXT", "src/sub/c.dat", "src/sub/deep/d",
                                "src/\xe6\x97\xa5\xe6\x9c\xac.txt"};
constexpr std::size_t kSourceCount = sizeof kSources / sizeof kSources[0];

std::string lowerAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// The source a member's path (as extracted) must come from: the one it ends with.
bool namesSource(const std::string& extracted, const std::string& source) {
  std::string e = lowerAscii(extracted), s = lowerAscii(source);
  return s == e || (s.size() > e.size() && s.compare(s.size() - e.size(), e.size(), e) == 0 &&
                    s[s.size() - e.size() - 1] == '/');
}

struct State {
  bool exists = false;
  std::vector<std::uint8_t> bytes;
  std::vector<std::string> names;       // members in archive order (lower case)
  std::vector<bool> fromSource;          // per source: some member holds its bytes
};

// The archive's bytes as they are now (its members are read by examine()).
State snapshot(TreeFileSystem& fs, const std::string& archive) {
  State s;
  s.fromSource.assign(kSourceCount, false);
  if (const fuzzfs::Node* node = fs.file(archive)) {
    s.exists = true;
    s.bytes = node->bytes;
  }
  return s;
}

// Checks an archive written here (when there is one): it lists and extracts without a fault,
// and every file in it has the bytes of a source it names; notes its members' names.
// `sources`: each source's size and CRC-32 as it was made (m takes sources away).
using Sums = std::vector<std::pair<std::uint64_t, std::uint32_t>>;
void examine(State& s, const Sums& sources) {
  if (!s.exists) return;
  fuzzfs::MemoryFileSystem copy("arc.lzh", s.bytes.data(), s.bytes.size(), 64u << 20, fuzzplain::crc32);
  std::vector<lzh::Member> members;
  check(lzh::listArchive(copy, "arc.lzh", members) == archivers::kOk);
  // The names may be those of the archive before (an m that moved sources it already held
  // changes no byte): the listing replaces them.
  s.names.clear();
  for (const lzh::Member& m : members) s.names.push_back(lowerAscii(m.header.name));
  fuzzfs::YesToAll yes;
  lzh::ExtractOptions options;
  options.destination = "dest";
  options.threads = 1;
  // The archive is a few KiB: small pieces, and the decoder's memory kept from input to input.
  static lzh::DecoderState decoder;
  options.decoder = &decoder;
  options.shape.readAhead = 4096;
  options.shape.bufferSize = kPiece;
  check(lzh::extractArchive(copy, "arc.lzh", options, yes) == archivers::kOk);
  for (const auto& [path, out] : copy.nodes()) {
    if (out->directory || path.compare(0, 5, "dest/") != 0) continue;
    const std::string name = key(path.substr(5));
    bool found = false;
    for (std::size_t i = 0; i < kSourceCount; ++i) {
      if (namesSource(name, kSources[i]) && sources[i] == std::make_pair(out->size, out->checksum)) {
        found = true;
        s.fromSource[i] = true;
      }
    }
    check(found);
  }
}

// Words as the command line splits them; switches are made to start with '-'.
std::string words(const std::uint8_t*& p, const std::uint8_t* end, const char* prefix) {
  std::string out;
  for (const std::string& word : fuzzcommand::tokens(fuzzcommand::upToZero(p, end))) {
    out += std::string(" ") + prefix + word;
  }
  return out;
}

struct Step {
  char command;
  std::string line;
  unsigned touch;
  bool diskFull;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t* p = data + 1;
  const std::uint8_t* end = data + size;
  const bool hostile = data[0] & 1;
  const unsigned count = 1 + ((data[0] >> 1) & 3);
  std::vector<Step> steps;
  for (unsigned i = 0; i < count && p < end; ++i) {
    static const char kCommands[] = {'a', 'u', 'f', 'm', 'd', 's', 'a', 'u'};
    static const char* const kBases[] = {"", " src\\", " src\\sub\\", " .\\"};
    const std::uint8_t c = *p++;
    Step s{kCommands[c & 7], "", static_cast<unsigned>((c >> 5) & 3), (c & 0x80) != 0};
    s.line = std::string(1, s.command) + words(p, end, "-") + " w\\arc" + kBases[(c >> 3) & 3];
    s.line += words(p, end, "");
    steps.push_back(std::move(s));
  }

  TreeFileSystem fs;
  fs.addFolder("src");
  fs.addFolder("src/sub");
  fs.addFolder("src/sub/deep");
  fs.addFolder("src/empty");
  fs.addFolder("src/\xf0\x9f\x93\x81");  // a name with no code page 932 form
  fs.addFolder("w");
  const std::size_t rest = (data[0] & 8) ? static_cast<std::size_t>(end - p) : 0;
  Sums sums;
  for (std::size_t i = 0; i < kSourceCount; ++i) {
    std::vector<std::uint8_t> bytes(p + rest * i / kSourceCount, p + rest * (i + 1) / kSourceCount);
    fs.addFile(kSources[i], bytes);
    sums.emplace_back(bytes.size(), fs.file(kSources[i])->checksum);
    // FILETIME units: some day in 2020 plus up to 11 days, by the first byte
    fs.times[kSources[i]] = 132223104000000000ull + (((data[0] >> 4) & 7) + i) * 864000000000ull;
  }
  const std::string archive = "w/arc.lzh";
  if (hostile) fs.addFile(archive, std::vector<std::uint8_t>(p, end));  // contents or not
  bool written = false;  // the archive is all this run's work (so it must be sound)

  fuzzfs::YesToAll callbacks;
  unlha32::Environment env{fs, callbacks, [] { return std::vector<std::uint8_t>{'M', 'Z', 0x90, 0, 3, 0, 0, 0}; },
                           (data[0] & 0x80) ? 2u : 1u};
  env.shape.bufferSize = kPiece;
  State before = snapshot(fs, archive);
  for (const Step& step : steps) {
    for (std::size_t i = 0; i < 2; ++i) {
      if (step.touch & (1u << i)) fs.times[kSources[i]] += 864000000000ull;
    }
    std::vector<bool> present;
    for (const char* source : kSources) present.push_back(fs.file(source) != nullptr);
    fs.mayRemoveSources = step.command == 'm';
    // A full disk: the write that passes the budget fails, and every one after it.
    if (step.diskFull) fs.setBudget(fs.written() + 64 + step.line.size() * 8);
    // Parsed as the command saw it: a response file it read may be gone after an m.
    const unlha32::ParseResult parsed = unlha32::parseCommand(step.line, &fs);
    const std::int32_t rc = unlha32::runCommandLine(step.line, env);
    fs.mayRemoveSources = false;
    fs.setBudget(std::uint64_t(1) << 62);
    State after = snapshot(fs, archive);
    // A command may fail for one pattern and still write the others: what it wrote must be sound.
    const bool changed = after.exists != before.exists || after.bytes != before.bytes;
    if (!changed) after.names = before.names;  // the same bytes list the same
    if (step.command == 's') check(!changed);
    bool moved = false;
    for (std::size_t i = 0; i < kSourceCount; ++i) moved = moved || (present[i] && !fs.file(kSources[i]));
    if ((changed || moved) && (written || !before.exists)) {
      written = true;
      examine(after, sums);
    }
    // The files m took away: each is now in the archive (when it can be read whole).
    for (std::size_t i = 0; i < kSourceCount; ++i) {
      if (written && present[i] && !fs.file(kSources[i])) check(after.fromSource[i]);
    }
    if (!written || !(changed || step.command == 's')) {
      before = std::move(after);
      continue;
    }
    if (!parsed.ok) {  // a command line it refuses runs nothing
      check(!changed);
      before = std::move(after);
      continue;
    }
    if (step.command == 'd' && rc == archivers::kOk) {
      std::vector<std::string> kept;
      for (const std::string& n : before.names) {
        if (!unlha32::memberSelected(parsed.command.files, n)) kept.push_back(n);
      }
      check(kept == after.names);
    } else if (step.command != 'd' && step.command != 's') {
      // Adding replaces or adds members, it never drops one.
      for (const std::string& n : before.names) {
        bool still = false;
        for (const std::string& m : after.names) still = still || m == n;
        check(still);
      }
    }
    if (step.command == 's' && rc == archivers::kOk) {
      const fuzzfs::Node* exe = fs.file("w/arc.exe");
      check(exe != nullptr);
      fuzzfs::MemoryFileSystem program("arc.exe", exe->bytes.data(), exe->bytes.size(), 0, fuzzplain::crc32);
      std::vector<lzh::Member> members;
      check(lzh::listArchive(program, "arc.exe", members) == archivers::kOk);
      std::vector<std::string> names;
      for (const lzh::Member& m : members) names.push_back(lowerAscii(m.header.name));
      check(names == after.names);
      fs.MemoryFileSystem::removeFile("w/arc.exe");  // so that no later a packs it
    }
    before = std::move(after);
  }
  return 0;
}
