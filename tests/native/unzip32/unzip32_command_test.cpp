// UnZip32.dll's command language, output buffer and listing set, natively.
#include <gtest/gtest.h>

#include "archivers/classic/output_buffer.h"
#include "archivers/core/result_codes.h"
#include "archivers/unzip32/command.h"
#include "archivers/unzip32/listing.h"
#include "archivers/unzip32/runner.h"
#include "test_support.h"
#include "zip_builder.h"

namespace {

using namespace ziptest;

// One row: the command line, then the parts expected from it. The rows are filled by position, so
// the order of the fields matters.
struct ParseCase {
  const char* line;
  char command;
  std::string archive, destination;
  std::vector<std::string> patterns;
  // In the rows these stand for -o, -n, -j and -q, in this order.
  bool overwrite, never, junk, quiet;
  // No value means that -P was not given. An empty string means that it was given with nothing
  // behind it, and the two must stay distinct.
  std::optional<std::string> password;
};

class CommandParsing : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CommandParsing, SplitsIntoItsParts) {
  const ParseCase& c = GetParam();
  std::string error;
  auto cmd = unzip32::parseCommand(c.line, error);
  // Has to stop the test on failure, because cmd is dereferenced below.
  ASSERT_TRUE(cmd) << error;
  EXPECT_EQ(cmd->command, c.command);
  EXPECT_EQ(cmd->archive, c.archive);
  EXPECT_EQ(cmd->destination, c.destination);
  EXPECT_EQ(cmd->patterns, c.patterns);
  EXPECT_EQ(cmd->overwrite, c.overwrite);
  EXPECT_EQ(cmd->neverOverwrite, c.never);
  EXPECT_EQ(cmd->junkPaths, c.junk);
  EXPECT_EQ(cmd->quiet, c.quiet);
  EXPECT_EQ(cmd->password, c.password);
}

// Without a command letter the line means x. The first plain name is the archive, a name after it
// that ends in a backslash is the destination, and the others are patterns. A password must touch
// its -P: in "-P a.zip" it is empty and a.zip is the archive, and one with a blank needs quotes
// around the whole switch.
INSTANTIATE_TEST_SUITE_P(
    Lines, CommandParsing,
    ::testing::Values(
        // The bare form the program sends.
        ParseCase{"\"C:\\dl\\photos.zip\" \"C:\\out\\\"", 'x', "C:\\dl\\photos.zip", "C:\\out\\", {}, false, false, false, false, {}},
        ParseCase{"\"C:\\My Files\\a b.zip\" \"C:\\\"", 'x', "C:\\My Files\\a b.zip", "C:\\", {}, false, false, false, false, {}},
        ParseCase{"-x -o -j -qq -Psecret a.zip out\\ *.txt doc\\*", 'x', "a.zip", "out\\", {"*.txt", "doc\\*"}, true, false, true, true,
                  std::string("secret")},
        ParseCase{"-t a", 't', "a", "", {}, false, false, false, false, {}},
        ParseCase{"-l a.zip", 'l', "a.zip", "", {}, false, false, false, false, {}},
        ParseCase{"-v -n a.zip", 'v', "a.zip", "", {}, false, true, false, false, {}},
        ParseCase{"\"-Pwith blank\" a.zip", 'x', "a.zip", "", {}, false, false, false, false, std::string("with blank")},
        ParseCase{"-P a.zip", 'x', "a.zip", "", {}, false, false, false, false, std::string("")},
        // 表 ends in 0x5C: that is no folder.
        ParseCase{"a.zip \x95\x5c", 'x', "a.zip", "", {"\x95\x5c"}, false, false, false, false, {}},
        ParseCase{"a.zip \x95\x5c\\", 'x', "a.zip", "\x95\x5c\\", {}, false, false, false, false, {}}),
    [](const auto& info) { return "line" + std::to_string(info.index); });

TEST(CommandParsing, RejectsBadLines) {
  std::string error;
  // In order: an empty line, a command without an archive, extra letters behind a command, an
  // unknown switch, and two switches that contradict each other.
  for (const char* line : {"", "-x", "-xt a.zip", "-z a.zip", "-o -n a.zip"}) {
    EXPECT_FALSE(unzip32::parseCommand(line, error)) << line;
  }
}

// A star also runs across folder separators, and a pattern without a folder is held against the
// last part of the name. Slash and backslash are equal and case is ignored. A question mark takes
// one character, so the two bytes 0x95 0x5C count as one.
TEST(Patterns, MatchLikeTheClassicLibraries) {
  struct {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {{"*", "a\\b.txt", true},       {"*.txt", "a\\b.TXT", true},   {"b.txt", "a\\b.txt", true},
               {"a\\*.txt", "a\\b.txt", true}, {"a/*.txt", "a\\b.txt", true}, {"c\\*.txt", "a\\b.txt", false},
               {"?.txt", "b.txt", true},       {"??.txt", "b.txt", false},    {"?.txt", "\x95\x5c.txt", true},
               {"*.zip", "a.txt", false}};
  for (auto& c : cases) EXPECT_EQ(unzip32::matchPattern(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(OutputBuffer, CutToSizeTerminatedAndNeverInsideACharacter) {
  char buf[8];
  // The fill makes a write past the given size visible, as buf[5] would no longer be Z.
  std::memset(buf, 'Z', sizeof buf);
  // The size includes the closing zero, so 5 leaves room for four letters.
  classic::copyToOutputBuffer("abcdefghij", buf, 5);
  EXPECT_STREQ(buf, "abcd");
  EXPECT_EQ(buf[5], 'Z');
  // Cutting at four bytes would keep 0x95 without its second byte, so the copy stops one byte
  // earlier.
  classic::copyToOutputBuffer("abc\x95\x5c", buf, 5);  // 表 would need bytes 4 and 5
  EXPECT_STREQ(buf, "abc");
  classic::copyToOutputBuffer("ab", buf, 8);
  EXPECT_STREQ(buf, "ab");
  // A null buffer and a size of 0 must both be accepted without writing. There is nothing to
  // compare, so returning normally is the check.
  classic::copyToOutputBuffer("ab", nullptr, 8);
  classic::copyToOutputBuffer("ab", buf, 0);
}

// Builds one archive with a folder entry, a deflated text file inside that folder and a small file
// at the top. The tests run command lines against it and look at the code, the log and the files
// on disk. The shared callbacks count the overwrite questions and answer no.
class Commands : public ::testing::Test {
 protected:
  void SetUp() override {
    Member a;
    a.name = "docs/readme.txt";
    a.data = textBytes(3000, 1);
    a.method = 8;
    Member b;
    b.name = "docs/";
    b.external = 0x10;
    Member c;
    c.name = "top.bin";
    c.data = "top";
    archive_ = tmp_.path() / "set.zip";
    // The order counts: the listing test expects the folder first, then readme.txt, then top.bin.
    writeFile(archive_, buildZip({b, a, c}, "the comment"));
    readme_ = a.data;
  }
  // The output is handed over only when the caller passes a log.
  std::int32_t run(const std::string& line, std::string* log = nullptr) {
    std::string out;
    unzip32::RunContext ctx{*fs_, cb_, nullptr};
    std::int32_t code = unzip32::runCommandLine(line, ctx, out);
    if (log) *log = out;
    return code;
  }
  std::string q(const fs::path& p) { return "\"" + p.string() + "\""; }
  // The closing backslash is what makes the parser take this as a destination and not as a
  // pattern.
  std::string dest(const char* name) { return "\"" + (tmp_.path() / name).string() + "\\\""; }

  struct Answers : archivers::OperationCallbacks {
    archivers::OverwriteAnswer askOverwrite(const std::string&) override {
      ++asked;
      return archivers::OverwriteAnswer::no;
    }
    int asked = 0;
  } cb_;
  TempDir tmp_{"zipcmd"};
  std::unique_ptr<archivers::FileSystem> fs_ = archivers::makePosixFileSystem();
  fs::path archive_;
  std::string readme_;
};

TEST_F(Commands, MissingDestinationIsCreatedWithItsParents) {
  EXPECT_EQ(run(q(archive_) + " \"" + (tmp_.path() / "x" / "y" / "z").string() + "\\\""), 0);
  EXPECT_EQ(readFile(tmp_.path() / "x" / "y" / "z" / "docs" / "readme.txt"), readme_);
}

TEST_F(Commands, ArchiveNameWithoutItsExtension) {
  std::string noExt = (tmp_.path() / "set").string();
  EXPECT_EQ(run("\"" + noExt + "\" " + dest("o")), 0);
  EXPECT_EQ(readFile(tmp_.path() / "o" / "top.bin"), "top");
}

// With -j readme.txt loses its docs folder. Comparing the whole tree, not one file, also shows
// that top.bin was left out.
TEST_F(Commands, JunkPathsAndPatterns) {
  EXPECT_EQ(run("-j " + q(archive_) + " " + dest("j") + " *.txt"), 0);
  std::map<std::string, std::string> expected{{"readme.txt", readme_}};
  EXPECT_EQ(tree(tmp_.path() / "j"), expected);
  writeFile(tmp_.path() / "list.txt", "top.bin\r\n");
  // The names come from a list file here, and its CRLF line end must not become part of the name.
  EXPECT_EQ(run(q(archive_) + " " + dest("l") + " @" + (tmp_.path() / "list.txt").string()), 0);
  std::map<std::string, std::string> onlyTop{{"top.bin", "top"}};
  EXPECT_EQ(tree(tmp_.path() / "l"), onlyTop);
  // A destination without its backslash is a name: nothing matches it.
  std::string log;
  EXPECT_EQ(run(q(archive_) + " \"" + (tmp_.path() / "nob").string() + "\"", &log), archivers::kErrorNotFindFile);
  EXPECT_NE(log.find("no member matches"), std::string::npos) << log;
}

// The counter runs through all three commands. The first asks once and keeps the file. It then has
// to stay at 1, since -n and -o settle the matter without a question.
TEST_F(Commands, OverwriteAskNeverAlways) {
  writeFile(tmp_.path() / "w" / "top.bin", "mine");
  EXPECT_EQ(run(q(archive_) + " " + dest("w")), 0);
  EXPECT_EQ(cb_.asked, 1);
  EXPECT_EQ(readFile(tmp_.path() / "w" / "top.bin"), "mine");
  EXPECT_EQ(run("-n " + q(archive_) + " " + dest("w")), 0);
  EXPECT_EQ(cb_.asked, 1);
  EXPECT_EQ(readFile(tmp_.path() / "w" / "top.bin"), "mine");
  EXPECT_EQ(run("-o " + q(archive_) + " " + dest("w")), 0);
  EXPECT_EQ(cb_.asked, 1);
  EXPECT_EQ(readFile(tmp_.path() / "w" / "top.bin"), "top");
}

TEST_F(Commands, AFailedMemberLeavesTheFileItWouldReplace) {
  Member bad;
  bad.name = "top.bin";
  bad.data = textBytes(5000, 3);
  bad.method = 8;
  // The stored checksum is made wrong while the data stays intact, so the failure shows only after
  // decoding, when the output has already been produced.
  bad.overrideCrc = true;
  writeFile(tmp_.path() / "bad.zip", buildZip({bad}));
  writeFile(tmp_.path() / "keep" / "top.bin", "mine");
  fs::permissions(tmp_.path() / "keep" / "top.bin", fs::perms::owner_read);
  EXPECT_EQ(run("-o " + q(tmp_.path() / "bad.zip") + " " + dest("keep")), archivers::kErrorFileCrc);
  // The tree may hold the old file alone, so a leftover partial file would fail this too.
  std::map<std::string, std::string> expected{{"top.bin", "mine"}};
  EXPECT_EQ(tree(tmp_.path() / "keep"), expected);
  // A sound member replaces it, read-only or not.
  EXPECT_EQ(run("-o " + q(archive_) + " " + dest("keep")), 0);
  EXPECT_EQ(readFile(tmp_.path() / "keep" / "top.bin"), "top");
}

TEST_F(Commands, CancelStopsAndRemovesThePartialFile) {
  Member big;
  big.name = "big.txt";
  // At 6 MiB the member is well past the 2 MiB at which progress says stop, so the cancel falls in
  // the middle of it.
  big.data = textBytes(6 << 20, 4);
  big.method = 8;
  writeFile(tmp_.path() / "big.zip", buildZip({big, Member{"after.txt", "after"}}));
  struct Cancel : archivers::OperationCallbacks {
    bool progress(std::uint64_t done, std::uint64_t) override { return done < (2u << 20); }
  } cancel;
  unzip32::RunContext ctx{*fs_, cancel, nullptr};
  std::string log;
  EXPECT_EQ(unzip32::runCommandLine(q(tmp_.path() / "big.zip") + " " + dest("c"), ctx, log), archivers::kErrorUserCancel);
  // Neither the partial big.txt nor the member after it may be there.
  EXPECT_TRUE(tree(tmp_.path() / "c").empty()) << log;
}

// A member long enough to be decoded on the worker threads: extracted whole, or, when it
// fails or is cancelled, the code the one-thread decoder gives and no partial file.
struct LongMemberCase {
  const char* name;
  // Changes the member before the archive is built.
  void (*member)(Member&);
  // Changes the finished archive's bytes, for damage that the builder would not produce.
  void (*zip)(std::string&);
  bool cancel;
  std::int32_t code;  // -1: a failure, whichever the one-thread decoder reports
};

// The zeroed range lies inside the long member's packed data, as that data makes up nearly all of
// an archive of more than 8 MiB. Which error the decoder meets first there is left open, hence -1.
const LongMemberCase kLongMemberCases[] = {
    {"sound", [](Member&) {}, [](std::string&) {}, false, 0},
    {"wrong_crc", [](Member& m) { m.overrideCrc = true, m.crc = 0x1234; }, [](std::string&) {}, false,
     archivers::kErrorFileCrc},
    {"cancelled", [](Member&) {}, [](std::string&) {}, true, archivers::kErrorUserCancel},
    {"bytes_zeroed", [](Member&) {}, [](std::string& z) { std::fill(z.begin() + 5000000, z.begin() + 5000100, '\0'); },
     false, -1},
};

TEST_F(Commands, LongMemberOnTheWorkerThreads) {
  Member big;
  big.name = "long.bin";
  // Random bytes hardly shrink, so the 8 MiB in the middle keep the archive above the size
  // asserted below. The text on both sides gives the decoder data that does compress.
  big.data = textBytes(2 << 20, 5) + randomBytes(8 << 20, 6) + textBytes(2 << 20, 7);
  big.method = 8;
  struct Cancel : archivers::OperationCallbacks {
    // 3 MiB lies behind the first text part, so the cancel arrives while the random part is being
    // decoded.
    bool progress(std::uint64_t done, std::uint64_t) override { return done < (3u << 20); }
  } cancel;
  for (const LongMemberCase& c : kLongMemberCases) {
    Member m = big;
    c.member(m);
    std::string zip = buildZip({m, Member{"after.txt", "after"}});
    c.zip(zip);
    ASSERT_GT(zip.size(), 8u << 20);
    writeFile(tmp_.path() / "long.zip", zip);
    std::int32_t oneThread = 0;
    // One thread has to come first: its code is the reference for the second pass, where 0 stands
    // for all threads.
    for (unsigned threads : {1u, 0u}) {
      SCOPED_TRACE(std::string(c.name) + (threads ? ", one thread" : ", all threads"));
      // Each case and thread count gets its own folder, so no pass finds a file left by an earlier
      // one.
      const std::string where = std::string(c.name) + std::to_string(threads);
      unzip32::RunContext ctx{*fs_, c.cancel ? static_cast<archivers::OperationCallbacks&>(cancel) : cb_, nullptr, threads};
      std::string log;
      std::int32_t code = unzip32::runCommandLine(q(tmp_.path() / "long.zip") + " " + dest(where.c_str()), ctx, log);
      if (threads) oneThread = code;
      // With -1 the first pass only records its code, and the second must return the same one.
      EXPECT_EQ(code, c.code == -1 ? oneThread : c.code) << log;
      if (code == 0) {
        EXPECT_EQ(readFile(tmp_.path() / where / "long.bin"), big.data);
      } else {
        // A failure is accepted only in the rows that expect one.
        EXPECT_NE(c.code, 0);
        EXPECT_FALSE(fs::exists(tmp_.path() / where / "long.bin")) << log;
      }
    }
    // Ties the reference to the table: 0 for the sound row and a failure for every other, so a -1
    // row cannot pass by succeeding twice.
    EXPECT_NE(oneThread == 0, c.code != 0);
  }
}

TEST_F(Commands, TestAndListWriteNothing) {
  std::string log;
  EXPECT_EQ(run("-t " + q(archive_), &log), 0);
  // The archive has three entries, but the folder has no data to test and is not counted.
  EXPECT_NE(log.find("2 tested"), std::string::npos) << log;
  EXPECT_EQ(run("-v " + q(archive_), &log), 0);
  EXPECT_NE(log.find("docs\\readme.txt"), std::string::npos) << log;
  EXPECT_NE(log.find("Deflate"), std::string::npos) << log;
  EXPECT_NE(log.find("the comment"), std::string::npos) << log;
  // Only set.zip itself may be in the folder after the two commands.
  EXPECT_EQ(tree(tmp_.path()).size(), 1u);
  EXPECT_EQ(run("-l " + q(tmp_.path() / "none.zip"), &log), archivers::kErrorNotFindArcFile);
  EXPECT_EQ(run("-z " + q(archive_), &log), archivers::kErrorCommandName);
}

// findFirst sets the pattern and gives the first match, findNext goes on from there, and -1 marks
// the end. The pattern *.* also takes the folder entry, which has no dot, so that search gives
// three results.
TEST_F(Commands, ListingSetAndChecks) {
  unzip32::ArchiveListing listing;
  ASSERT_EQ(listing.open(*fs_, archive_.string()), 0);
  classic::INDIVIDUALINFO info;
  ASSERT_EQ(listing.findFirst("*.txt", info), 0);
  EXPECT_STREQ(info.szFileName, "docs\\readme.txt");
  EXPECT_EQ(info.dwOriginalSize, readme_.size());
  EXPECT_EQ(info.dwCRC, crcOf(readme_));
  EXPECT_STREQ(info.szMode, "Deflate");
  EXPECT_EQ(info.wDate, 0x5A21);
  EXPECT_LT(info.wRatio, 1000);
  EXPECT_EQ(listing.findNext(info), -1);
  ASSERT_EQ(listing.findFirst("*.*", info), 0);
  EXPECT_STREQ(info.szFileName, "docs\\");
  EXPECT_EQ(info.szAttribute[0], 'd');
  EXPECT_EQ(listing.findNext(info), 0);
  EXPECT_EQ(listing.findNext(info), 0);
  EXPECT_STREQ(info.szFileName, "top.bin");
  EXPECT_EQ(listing.findNext(info), -1);

  // The folder entry counts here as well.
  EXPECT_EQ(unzip32::fileCount(*fs_, archive_.string()), 3);
  EXPECT_TRUE(unzip32::checkArchive(*fs_, archive_.string(), true));
  Member bad;
  bad.name = "bad.txt";
  bad.data = "data";
  bad.overrideCrc = true;
  writeFile(tmp_.path() / "bad.zip", buildZip({bad}));
  // The same file passes without the last argument and fails with it, so only the full check
  // notices the wrong checksum.
  EXPECT_TRUE(unzip32::checkArchive(*fs_, (tmp_.path() / "bad.zip").string(), false));
  EXPECT_FALSE(unzip32::checkArchive(*fs_, (tmp_.path() / "bad.zip").string(), true));
  writeFile(tmp_.path() / "no.zip", "not a zip");
  EXPECT_FALSE(unzip32::checkArchive(*fs_, (tmp_.path() / "no.zip").string(), false));
  // A file that is no archive gives -1, which keeps it apart from an archive with no members.
  EXPECT_EQ(unzip32::fileCount(*fs_, (tmp_.path() / "no.zip").string()), -1);
}

}  // namespace
