// The ZIP container and the extraction engine, natively: archives made by the Debian peers
// (zip, 7z) come out byte for byte; hostile archives write nothing outside the destination and
// give the right codes.
#include <gtest/gtest.h>

#include "archivers/core/result_codes.h"
#include "archivers/core/zip/archive.h"
#include "archivers/core/zip/decrypt.h"
#include "archivers/core/zip/extract.h"
#include "archivers/core/zip/names.h"
#include "archivers/unzip32/runner.h"
#include "test_support.h"
#include "zip_builder.h"

namespace {

using namespace ziptest;

// Collects the log lines and answers overwrite questions without a user. The default answer is no,
// so a test that wants a file replaced has to say so.
class QuietCallbacks : public archivers::OperationCallbacks {
 public:
  void log(const std::string& line) override { lines += line + "\n"; }
  archivers::OverwriteAnswer askOverwrite(const std::string&) override {
    ++asked;
    return answer;
  }
  std::string lines;
  int asked = 0;
  archivers::OverwriteAnswer answer = archivers::OverwriteAnswer::no;
};

struct Outcome {
  std::int32_t code;
  std::string log;
};

// Runs one command line against the real file system. The null third member means there is no way
// to ask for a password, so a test that needs the question builds its own RunContext. The log
// returned is the one the runner fills, not the callback's lines.
Outcome unzip(const std::string& line, unsigned threads = 0) {
  auto fsys = archivers::makePosixFileSystem();
  QuietCallbacks cb;
  unzip32::RunContext ctx{*fsys, cb, nullptr, threads};
  std::string log;
  std::int32_t code = unzip32::runCommandLine(line, ctx, log);
  return {code, log};
}

std::string q(const fs::path& p) { return "\"" + p.string() + "\""; }
// Quotes a destination folder with a backslash before the closing quote, so /tmp/x is passed as
// "/tmp/x\". The command line parser has to take that backslash as part of the path and not as an
// escape for the quote.
std::string qd(const fs::path& p) { return "\"" + p.string() + "\\\""; }

// --- archives from the peers ---

// A tree with the shapes that matter: empty file, nested folders, text and incompressible
// data, a member bigger than the parallel limit, many small files.
void makeSourceTree(const fs::path& src) {
  writeFile(src / "empty.txt", "");
  writeFile(src / "text.txt", textBytes(200000, 1));
  writeFile(src / "random.bin", randomBytes(70000, 2));
  // 3 MiB of text followed by 2 MiB of random bytes, so a single member holds data that compresses
  // well and data that does not.
  writeFile(src / "big.bin", textBytes(3 << 20, 3) + randomBytes(2 << 20, 4));
  writeFile(src / "sub" / "deeper" / "leaf.txt", "leaf\n");
  fs::create_directories(src / "emptydir");
  // Sizes run from 100 to 1543 bytes, each file with its own seed, so contents swapped between two
  // files would show up in the comparison.
  for (int i = 0; i < 40; ++i) writeFile(src / "many" / ("f" + std::to_string(i) + ".txt"), textBytes(100 + i * 37, 10 + i));
}

// One way to make an archive, with the options the extraction then needs. The options go before
// the archive on the command line.
struct PeerCase {
  const char* label;
  const char* make;  // run in the source folder; $A is the archive
  const char* options;
};

class PeerCorpus : public ::testing::TestWithParam<PeerCase> {};

TEST_P(PeerCorpus, ExtractsTheTreeByteForByte) {
  const PeerCase& c = GetParam();
  TempDir tmp("zippeer");
  // Neither out nor new exists yet, so the extraction has to create both levels. The archive lies
  // outside src, otherwise packing "." could pick up the archive itself.
  fs::path src = tmp.path() / "src", archive = tmp.path() / "a.zip", dest = tmp.path() / "out" / "new";
  makeSourceTree(src);
  // The braces make the redirection cover the whole of c.make, which can be several commands, and
  // A is set first so that "$A" inside it expands to the archive path.
  std::string cmd = std::string("cd ") + quoted(src) + " && A=" + quoted(archive) + " && { " + c.make + "; } >/dev/null 2>&1";
  ASSERT_TRUE(shell(cmd)) << cmd;
  Outcome r = unzip(std::string(c.options) + " " + q(archive) + " " + qd(dest));
  EXPECT_EQ(r.code, 0) << r.log;
  // The comparison goes both ways, so missing, changed and extra paths are all reported. Empty
  // folders count as entries too, which is how emptydir is checked.
  EXPECT_EQ(treeDiff(tree(dest), tree(src)), "") << r.log;
}

// The password with a space has its whole -P option in quotes. Piping through cat gives zip an
// output it cannot seek back in, so sizes and CRC have to follow the data. Of the two archives
// behind 30000 random bytes, zip -A corrects the stored offsets in one; in the other they stay
// 30000 too small and the reader must work out the shift. $$ is the shell's process id and keeps
// the temporary names apart.
INSTANTIATE_TEST_SUITE_P(
    Peers, PeerCorpus,
    ::testing::Values(PeerCase{"zipStored", "zip -q -r -0 \"$A\" .", ""},
                      PeerCase{"zipDeflate", "zip -q -r -9 \"$A\" .", ""},
                      PeerCase{"sevenZipDeflate64", "7z a -tzip -mm=Deflate64 \"$A\" .", ""},
                      PeerCase{"sevenZipBzip2", "7z a -tzip -mm=BZip2 \"$A\" .", ""},
                      PeerCase{"zipCrypto", "zip -q -r -P 'pa ss' \"$A\" .", "\"-Ppa ss\""},
                      PeerCase{"sevenZipAes256", "7z a -tzip -psecret -mem=AES256 \"$A\" .", "-Psecret"},
                      PeerCase{"sevenZipAes128Stored", "7z a -tzip -psecret -mem=AES128 -mx=0 \"$A\" .", "-Psecret"},
                      PeerCase{"zip64", "zip -q -r -fz \"$A\" .", ""},
                      PeerCase{"dataDescriptorsFromAStream", "zip -q -r - . | cat > \"$A\"", ""},
                      PeerCase{"comment", "zip -q -r \"$A\" . && echo 'a comment' | zip -q -z \"$A\"", ""},
                      PeerCase{"selfExtractingPrefixAdjusted",
                               "zip -q -r /tmp/$$.zip . && head -c 30000 /dev/urandom > \"$A\" && cat /tmp/$$.zip >> \"$A\" && rm /tmp/$$.zip && zip -q -A \"$A\"",
                               ""},
                      PeerCase{"selfExtractingPrefixRaw",
                               "zip -q -r /tmp/$$.zip . && head -c 30000 /dev/urandom > \"$A\" && cat /tmp/$$.zip >> \"$A\" && rm /tmp/$$.zip",
                               ""}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(PeerNames, Utf8NamesFromZipAnd7z) {
  // The UTF-8 locale makes the peers read the file names as UTF-8; the result must not depend on
  // the locale the tests run in.
  for (const char* make : {"LC_ALL=C.UTF-8 zip -q -r \"$A\" .", "LC_ALL=C.UTF-8 7z a -tzip \"$A\" ."}) {
    // A new folder for each peer, so nothing left by the first archive can hide a file missing
    // from the second.
    TempDir tmp("zipnames");
    fs::path src = tmp.path() / "src", archive = tmp.path() / "a.zip", dest = tmp.path() / "out";
    writeFile(src / "日本語フォルダ" / "表示.txt", "kanji");
    writeFile(src / "Ünïcödé €.txt", "outside code page 932");
    ASSERT_TRUE(shell("cd " + quoted(src) + " && A=" + quoted(archive) + " && { " + make + "; } >/dev/null 2>&1"));
    Outcome r = unzip(q(archive) + " " + qd(dest));
    EXPECT_EQ(r.code, 0) << r.log;
    EXPECT_EQ(treeDiff(tree(dest), tree(src)), "") << make << "\n" << r.log;
  }
}

TEST(PeerNames, TimesFromTheExtendedTimestampAndTheNtfsField) {
  TempDir tmp("ziptimes");
  fs::path src = tmp.path() / "src", archive = tmp.path() / "a.zip", dest = tmp.path() / "out";
  writeFile(src / "old.txt", "old");
  // The time has an odd number of seconds on purpose: the DOS time in a ZIP header counts in steps
  // of two seconds, so 05:06:07 can only come back exactly from the extra field.
  ASSERT_TRUE(shell("touch -d '2011-03-04 05:06:07 UTC' " + quoted(src / "old.txt")));
  ASSERT_TRUE(shell("cd " + quoted(src) + " && zip -q " + quoted(archive) + " old.txt"));
  ASSERT_EQ(unzip(q(archive) + " " + qd(dest)).code, 0);
  struct stat st;
  ASSERT_EQ(::stat((dest / "old.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1299215167);
  // Folders keep their times too, though their files were written after them.
  writeFile(src / "folder" / "inner.txt", "inner");
  ASSERT_TRUE(shell("touch -d '2012-01-02 03:04:05 UTC' " + quoted(src / "folder")));
  ASSERT_TRUE(shell("cd " + quoted(src) + " && zip -q -r " + quoted(tmp.path() / "f.zip") + " folder"));
  ASSERT_EQ(unzip(q(tmp.path() / "f.zip") + " " + qd(dest)).code, 0);
  ASSERT_EQ(::stat((dest / "folder").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1325473445);
  // 7z writes the NTFS field, to the tenth of a microsecond.
  ASSERT_TRUE(shell("touch -d '2011-03-04 05:06:07.1234567 UTC' " + quoted(src / "old.txt")));
  ASSERT_TRUE(shell("cd " + quoted(src) + " && 7z a -tzip " + quoted(tmp.path() / "n.zip") + " old.txt >/dev/null"));
  // old.txt from the first extraction is still in the destination, so -o is passed to have it
  // replaced; otherwise its earlier time would be the one checked.
  ASSERT_EQ(unzip("-o " + q(tmp.path() / "n.zip") + " " + qd(dest)).code, 0);
  ASSERT_EQ(::stat((dest / "old.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1299215167);
  // The NTFS field counts units of 100 ns, so .1234567 s is 1234567 units, or 123456700 ns, with
  // nothing rounded off.
  EXPECT_EQ(st.st_mtim.tv_nsec, 123456700);
}

TEST(PeerCorpusManyFiles, SameResultWithOneThreadOrMany) {
  TempDir tmp("zipmany");
  fs::path src = tmp.path() / "src", archive = tmp.path() / "a.zip";
  // 300 files spread over the folders d0 to d6, from f0 with 0 bytes to f299 with 3887.
  // Neighbouring files go to different folders, so several threads may need the same new folder at
  // about the same time.
  for (int i = 0; i < 300; ++i) writeFile(src / ("d" + std::to_string(i % 7)) / ("f" + std::to_string(i)), textBytes(i * 13, i));
  ASSERT_TRUE(shell("cd " + quoted(src) + " && zip -q -r " + quoted(archive) + " ."));
  for (unsigned threads : {1u, 6u}) {
    // Each thread count gets its own destination, and both are compared with the source rather
    // than with each other, so a mistake common to both would still show.
    fs::path dest = tmp.path() / ("out" + std::to_string(threads));
    Outcome r = unzip(q(archive) + " " + qd(dest), threads);
    EXPECT_EQ(r.code, 0) << r.log;
    EXPECT_EQ(treeDiff(tree(dest), tree(src)), "");
  }
}

// --- names ---

struct NameCase {
  const char* label;
  std::string raw;
  std::uint16_t flags;
  std::uint8_t host;
  std::optional<std::string> unicodeExtra;  // UTF-8 text for a 0x7075 field
  bool extraCrcMatches;
  std::string expected;
  zip::NameSource source;
};

class NameDecoding : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameDecoding, ChoosesTheRightSource) {
  const NameCase& c = GetParam();
  std::string body;
  if (c.unicodeExtra) {
    // The field stores a CRC of the raw name it belongs to. Building it for the raw name plus "x"
    // gives a field that no longer matches, as when a tool renames a member but leaves the old
    // field in place. substr(4) drops the id and length, since the decoder takes the body alone.
    body = unicodePathExtra(c.extraCrcMatches ? c.raw : c.raw + "x", *c.unicodeExtra).substr(4);
  }
  // The decoder gets a view into body, which is why body is declared outside the if and lives
  // until the checks are done.
  zip::DecodedName d = zip::decodeEntryName(c.raw, c.flags, c.host,
                                            c.unicodeExtra ? std::optional<std::string_view>(body) : std::nullopt);
  EXPECT_EQ(d.utf8, c.expected);
  EXPECT_EQ(d.source, c.source);
}

// The byte 0x5c decides two of these. On its own, after 日本, it is a backslash; after 0x95 it is
// the second half of 表 and must not become a separator. A stale Unicode field is ignored in favour
// of the raw name, and host 3 counts as UTF-8 only when the bytes are valid UTF-8; otherwise they
// are read as code page 932.
INSTANTIATE_TEST_SUITE_P(
    Names, NameDecoding,
    ::testing::Values(
        NameCase{"utf8Flag", "日本.txt", 0x800, 0, std::nullopt, true, "日本.txt", zip::NameSource::utf8Flag},
        NameCase{"cp932", "\x93\xfa\x96\x7b\x5c.txt", 0, 0, std::nullopt, true, "日本\\.txt", zip::NameSource::cp932},
        NameCase{"cp932TrailBackslash", "\x95\x5c.txt", 0, 0, std::nullopt, true, "表.txt", zip::NameSource::cp932},
        NameCase{"unicodeExtra", "?.txt", 0, 0, std::string("€.txt"), true, "€.txt", zip::NameSource::unicodeExtra},
        NameCase{"unicodeExtraStale", "a.txt", 0, 0, std::string("b.txt"), false, "a.txt", zip::NameSource::cp932},
        NameCase{"unixUtf8", "Ünï.txt", 0, 3, std::nullopt, true, "Ünï.txt", zip::NameSource::unixUtf8},
        NameCase{"unixNotUtf8", "\x93\xfa.txt", 0, 3, std::nullopt, true, "日.txt", zip::NameSource::cp932},
        NameCase{"badUtf8Flag", "a\xff.txt", 0x800, 0, std::nullopt, true, "a_.txt", zip::NameSource::undecodable}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Cp932Names, ExtractUnderTheirUnicodeNames) {
  TempDir tmp("zipcp932");
  Member a;
  // Both 表 (95 5c) and ソ (83 5c) end in the byte of a backslash, while the real separator is the
  // 2f. Splitting the raw bytes before decoding them would cut the name in the wrong places.
  a.name = "\x95\x5c\x8e\xa6\x2f\x83\x5c\x83\x74\x83\x67.txt";  // 表示/ソフト.txt
  a.data = "shift_jis";
  Member b;
  b.name = "\x82\xa0.txt";  // あ.txt
  b.method = 8;
  b.data = textBytes(5000, 7);
  writeFile(tmp.path() / "a.zip", buildZip({a, b}));
  Outcome r = unzip(q(tmp.path() / "a.zip") + " " + qd(tmp.path() / "out"));
  EXPECT_EQ(r.code, 0) << r.log;
  // The archive has no entry for the folder 表示, yet it is expected, because extracting the file
  // inside it has to create it.
  std::map<std::string, std::string> expected{{"表示/", ""}, {"表示/ソフト.txt", "shift_jis"}, {"あ.txt", b.data}};
  EXPECT_EQ(tree(tmp.path() / "out"), expected);
}

// --- hostile archives ---

struct HostileCase {
  const char* label;
  std::vector<Member> members;
  std::int32_t code;
  std::map<std::string, std::string> expected;  // the destination's tree afterwards
};

Member file(const std::string& name, const std::string& data, std::uint16_t method = 0) {
  Member m;
  m.name = name;
  m.data = data;
  m.method = method;
  return m;
}

std::vector<HostileCase> hostileCases() {
  std::vector<HostileCase> v;
  // The names climb out with "..", start at a root, drive or network share, use Windows device
  // names, name a stream after a colon, or have a folder ending in a dot. The rules are those of
  // Windows paths, though the tests run on a POSIX system. In each case ok.txt must still come
  // out, so one refused name does not stop the rest.
  for (const char* name : {"../evil.txt", "..\\evil.txt", "a/../../evil.txt", "/tmp/keldora-evil.txt",
                           "C:\\keldora-evil.txt", "C:evil.txt", "\\\\server\\share\\evil.txt", "//?/C:/evil.txt",
                           "CON", "sub/aux.txt", "nul/x.txt", "good.txt:stream", "trailing./x.txt"}) {
    v.push_back({"unsafeName", {file(name, "evil"), file("ok.txt", "ok")}, archivers::kErrorInvalidPath, {{"ok.txt", "ok"}}});
  }
  Member link = file("link", "/tmp");
  // The high byte 3 says the entry was made on Unix, so the upper half of external is a Unix mode.
  // 0xA1FF is octal 120777, a symbolic link with full permissions.
  link.madeBy = 0x0314;
  link.external = 0xA1FFu << 16;
  // The second member is placed below the link's name. The expected tree has link as a plain
  // folder inside the destination, so passwd lands there and not in /tmp.
  v.push_back({"symlinkNeverCreated", {link, file("link/passwd", "plain")}, archivers::kErrorNotSupport,
               {{"link/", ""}, {"link/passwd", "plain"}}});
  Member second = file("second.txt", "zzzz");
  second.pointAtPrevious = true;
  v.push_back({"overlappingMembers", {file("first.txt", "zzzz"), second}, archivers::kErrorHeaderBroken, {{"first.txt", "zzzz"}}});
  // A wrong CRC is known only once the data has been decoded, so this case checks that what was
  // already written gets removed.
  Member badCrc = file("crc.txt", textBytes(3000, 5), 8);
  badCrc.overrideCrc = true;
  badCrc.crc = 0x12345678;
  v.push_back({"badCrcRemovesThePartialFile", {badCrc, file("ok.txt", "ok")}, archivers::kErrorFileCrc, {{"ok.txt", "ok"}}});
  // Unpacks to 100000 bytes but declares 1000. The expected tree is empty, so not even the first
  // 1000 bytes may remain.
  Member tooLong = file("bomb.txt", std::string(100000, 'a'), 8);
  tooLong.overrideSize = true;
  tooLong.size = 1000;
  v.push_back({"outputNeverExceedsTheDeclaredSize", {tooLong}, archivers::kErrorBrokenData, {}});
  Member corrupt = file("corrupt.txt", "whatever");
  corrupt.method = 8;
  // Deflate reads bits from the low end, so 0xff starts with the final-block bit and then block
  // type 3, which is reserved. Decoding has to fail at the very first block.
  corrupt.packedOverride = "\xff\xff\xff\xff\xff\xff";
  v.push_back({"corruptDeflate", {corrupt, file("ok.txt", "ok")}, archivers::kErrorBrokenData, {{"ok.txt", "ok"}}});
  Member renamed = file("shown.txt", "data");
  renamed.localName = "other.txt";
  v.push_back({"localHeaderNameDisagrees", {renamed}, archivers::kErrorHeaderBroken, {}});
  // The names differ only in case, which Windows treats as the same file. The first member stays
  // and the second must not overwrite it, even though this file system could hold both.
  v.push_back({"caseOnlyDifference", {file("Readme.txt", "first"), file("README.TXT", "second")}, archivers::kErrorSameNameFile,
               {{"Readme.txt", "first"}}});
  Member lzma = file("lzma.bin", "not really lzma");
  lzma.method = 14;
  v.push_back({"unsupportedMethodSkipped", {lzma, file("ok.txt", "ok")}, archivers::kErrorMethod, {{"ok.txt", "ok"}}});
  return v;
}

class HostileArchive : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileArchive, NothingOutsideTheDestinationAndTheRightCode) {
  const HostileCase& c = GetParam();
  TempDir tmp("ziphostile");
  fs::path archive = tmp.path() / "a.zip", dest = tmp.path() / "out";
  writeFile(archive, buildZip(c.members));
  Outcome r = unzip(q(archive) + " " + qd(dest));
  EXPECT_EQ(r.code, c.code) << r.log;
  EXPECT_EQ(tree(dest), c.expected) << r.log;
  // The 2 stands for a.zip and the out folder itself. It also requires the destination to be
  // created when no member comes out, as the count would otherwise be 1.
  EXPECT_EQ(tree(tmp.path()).size(), tree(dest).size() + 2) << "something was written beside the destination";
  // Checks the absolute name separately, since a file there lies outside the temporary folder and
  // the count above would miss it.
  EXPECT_FALSE(fs::exists("/tmp/keldora-evil.txt"));
}

// Labels repeat, as all the unsafe names share one, and gtest needs unique test names, so the
// index is added.
INSTANTIATE_TEST_SUITE_P(Hostile, HostileArchive, ::testing::ValuesIn(hostileCases()),
                         [](const auto& info) { return std::string(info.param.label) + std::to_string(info.index); });

// lnk leads out of the destination and must not be written through. lnk2 only shares its first
// letters, so it checks that whole path parts are compared and that the other member still comes
// out.
TEST(HostileDestination, ExistingLinkInTheDestinationIsNotFollowed) {
  TempDir tmp("ziplink");
  fs::path outside = tmp.path() / "outside", dest = tmp.path() / "out";
  fs::create_directories(outside);
  fs::create_directories(dest);
  fs::create_directory_symlink(outside, dest / "lnk");
  writeFile(tmp.path() / "a.zip", buildZip({file("lnk/x.txt", "through the link"), file("lnk2/y.txt", "fine")}));
  Outcome r = unzip(q(tmp.path() / "a.zip") + " " + qd(dest));
  EXPECT_EQ(r.code, archivers::kErrorCannotWrite) << r.log;
  EXPECT_TRUE(fs::is_empty(outside));
  EXPECT_EQ(readFile(dest / "lnk2" / "y.txt"), "fine");
}

TEST(HostileFiles, TruncatedAndForeignFiles) {
  TempDir tmp("ziptrunc");
  std::string good = buildZip({file("a.txt", textBytes(20000, 1), 8), file("b.txt", "b")}, "comment");
  // Cutting 3 bytes leaves the end record in place but with 4 of the 7 comment bytes it promises,
  // so that file is refused just like one cut in half, a foreign one or an empty one.
  struct {
    std::string bytes;
    std::int32_t code;
  } cases[] = {{good.substr(0, good.size() / 2), archivers::kErrorNotArcFile},
               {good.substr(0, good.size() - 3), archivers::kErrorNotArcFile},
               {"MZ not an archive at all, just text that goes on for a while......", archivers::kErrorNotArcFile},
               {"", archivers::kErrorNotArcFile}};
  for (auto& c : cases) {
    writeFile(tmp.path() / "t.zip", c.bytes);
    Outcome r = unzip(q(tmp.path() / "t.zip") + " " + qd(tmp.path() / "out"));
    EXPECT_EQ(r.code, c.code) << r.log;
    EXPECT_TRUE(tree(tmp.path() / "out").empty());
  }
  // The central directory survives but the data is cut: the member is rejected.
  Member big = file("big.txt", randomBytes(5000, 3));
  std::string arch = buildZip({big});
  // The first match must be the real directory, which relies on the signature not turning up in
  // the random data; the fixed seed keeps that from changing between runs.
  std::size_t cdAt = arch.find("PK\x01\x02");
  std::string damaged = arch.substr(0, 2000) + arch.substr(cdAt);
  // Offsets now point past the data: fix the end record's directory offset so it opens.
  std::size_t endAt = damaged.rfind("PK\x05\x06");
  std::uint32_t cd = 2000;
  // The directory offset sits 16 bytes into the end record, low byte first, so 2000 (0x7D0) is
  // written as D0 07 00 00.
  for (int i = 0; i < 4; ++i) damaged[endAt + 16 + i] = static_cast<char>((cd >> (8 * i)) & 0xFF);
  writeFile(tmp.path() / "d.zip", damaged);
  Outcome r = unzip(q(tmp.path() / "d.zip") + " " + qd(tmp.path() / "out2"));
  EXPECT_EQ(r.code, archivers::kErrorHeaderBroken) << r.log;
  EXPECT_TRUE(tree(tmp.path() / "out2").empty());
}

TEST(Passwords, WrongPasswordGivesPasswordErrorAndNoFile) {
  TempDir tmp("zippw");
  fs::path src = tmp.path() / "src";
  writeFile(src / "secret.txt", textBytes(4000, 9));
  for (const char* make : {"zip -q -P right \"$A\" secret.txt", "7z a -tzip -pright -mem=AES256 \"$A\" secret.txt"}) {
    fs::path archive = tmp.path() / "p.zip";
    // Both tools add to an archive that already exists, so the one from the previous round has to
    // go first.
    fs::remove(archive);
    ASSERT_TRUE(shell("cd " + quoted(src) + " && A=" + quoted(archive) + " && { " + make + "; } >/dev/null"));
    Outcome r = unzip("-Pwrong " + q(archive) + " " + qd(tmp.path() / "out"));
    EXPECT_EQ(r.code, archivers::kErrorPasswordFile) << make << r.log;
    EXPECT_TRUE(tree(tmp.path() / "out").empty());
    // Without -P and without a way to ask, the same.
    EXPECT_EQ(unzip(q(archive) + " " + qd(tmp.path() / "out")).code, archivers::kErrorPasswordFile);
  }
}

// Both forms of a password may pass the traditional cipher's one-byte check (once in 256
// archives): the archive still opens with the form it was made with.
TEST(Passwords, WhenBothFormsOfAPasswordPassTheCheckByteTheDataDecides) {
  TempDir tmp("zippwboth");
  fs::path src = tmp.path() / "src", archive = tmp.path() / "p.zip", dest = tmp.path() / "out";
  writeFile(src / "s.txt", "secret text");
  bool found = false;
  // Each run of zip puts a new random header in front of the data, so each attempt has about a 1
  // in 256 chance. Failing 4000 times in a row has a chance of roughly 1 in 6 million.
  for (int attempt = 0; attempt < 4000 && !found; ++attempt) {
    fs::remove(archive);
    ASSERT_TRUE(shell("cd " + quoted(src) + " && LC_ALL=C.UTF-8 zip -q -P 'パス' " + quoted(archive) + " s.txt"));
    std::string z = readFile(archive);
    ASSERT_GT(z.size(), 30u + 12u);
    auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(z[i]); };
    // The local header has 30 fixed bytes, with the name length at 26 and the extra length at 28.
    // The 12-byte encryption header comes right after both, which is also why the size check above
    // adds 12.
    std::size_t data = 30 + (at(26) | at(27) << 8) + (at(28) | at(29) << 8);
    // Flag bit 3 means the CRC follows the data and was unknown when the header was written, so
    // the check byte comes from the time instead.
    std::uint8_t check = (at(6) & 8) ? at(11) : at(17);  // the DOS time's or the CRC's high byte
    // The bytes are パス in code page 932, while the archive was made with its UTF-8 form. A value
    // here means the wrong form got past the check byte, which is the archive this test needs.
    found = zip::openZipCrypto("\x83\x70\x83\x58", reinterpret_cast<const std::uint8_t*>(z.data() + data), check)
                .has_value();
  }
  ASSERT_TRUE(found) << "no archive whose header the code page 932 form also passes";
  // The form given on the command line passes the check but decrypts to garbage, so success shows
  // that the UTF-8 form was tried after the data failed.
  Outcome r = unzip("-P\x83\x70\x83\x58 " + q(archive) + " " + qd(dest));
  EXPECT_EQ(r.code, 0) << r.log;
  EXPECT_EQ(readFile(dest / "s.txt"), "secret text");
}

TEST(Passwords, ACodePage932PasswordOpensArchivesMadeWithItsUtf8Form) {
  TempDir tmp("zippwjp");
  fs::path src = tmp.path() / "src";
  writeFile(src / "s.txt", "secret text");
  // (7z takes only ASCII passwords for ZIP.)
  for (const char* make : {"zip -q -P 'パス' \"$A\" s.txt"}) {
    fs::path archive = tmp.path() / "p.zip", dest = tmp.path() / "out";
    fs::remove(archive);
    fs::remove_all(dest);
    ASSERT_TRUE(shell("cd " + quoted(src) + " && A=" + quoted(archive) + " && { LC_ALL=C.UTF-8 " + make + "; } >/dev/null"));
    // The password goes in as code page 932 bytes, though zip was given UTF-8, so the archive
    // opens only if the runner also tries the converted form.
    Outcome r = unzip("-P\x83\x70\x83\x58 " + q(archive) + " " + qd(dest));
    EXPECT_EQ(r.code, 0) << make << r.log;
    EXPECT_EQ(readFile(dest / "s.txt"), "secret text") << make;
  }
}

TEST(Passwords, TheAskedPasswordIsUsedAndRemembered) {
  TempDir tmp("zipask");
  fs::path src = tmp.path() / "src", archive = tmp.path() / "p.zip";
  writeFile(src / "a.txt", "aaa");
  writeFile(src / "b.txt", "bbb");
  // AES: its 16-bit verifier lets a wrong password through far more rarely than the
  // traditional cipher's single check byte would.
  ASSERT_TRUE(shell("cd " + quoted(src) + " && 7z a -tzip -pright -mem=AES256 " + quoted(archive) + " a.txt b.txt >/dev/null"));
  auto fsys = archivers::makePosixFileSystem();
  QuietCallbacks cb;
  int asked = 0;
  // The first answer is wrong and the second right. Exactly two questions means that the wrong one
  // led to a new question and that the right one was kept for the other member.
  unzip32::RunContext ctx{*fsys, cb, [&](const std::string&) -> std::optional<std::string> {
                            return ++asked == 1 ? "wrong" : "right";
                          }};
  std::string log;
  EXPECT_EQ(unzip32::runCommandLine(q(archive) + " " + qd(tmp.path() / "out"), ctx, log), 0) << log;
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(tree(tmp.path() / "out"), tree(src));
  // Cancelling the question cancels the operation.
  unzip32::RunContext cancel{*fsys, cb, [](const std::string&) { return std::optional<std::string>(); }};
  log.clear();
  EXPECT_EQ(unzip32::runCommandLine(q(archive) + " " + qd(tmp.path() / "out3"), cancel, log), archivers::kErrorUserCancel);
}

}  // namespace
