// The UnLha32 commands run over the core on the native file system.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "archivers/core/lzh/archive.h"
#include "archivers/core/result_codes.h"
#include "archivers/unlha32/runner.h"
#include "base/cp932.h"

namespace {

// Plays the user: it keeps the log and the paths asked about, and answers with whatever the test
// has set. The default answer is no, so existing files stay unless a test chooses otherwise.
class Recorder : public archivers::OperationCallbacks {
 public:
  void log(const std::string& line) override { text += line + "\n"; }
  archivers::OverwriteAnswer askOverwrite(const std::string& path) override {
    asked.push_back(path);
    return answer;
  }
  // Returning false is the request to stop, so setting cancel ends the next operation that reports
  // progress.
  bool progress(std::uint64_t, std::uint64_t) override { return !cancel; }
  std::string text;
  std::vector<std::string> asked;
  archivers::OverwriteAnswer answer = archivers::OverwriteAnswer::no;
  bool cancel = false;
};

// A file that cannot be opened reads as an empty string, so a comparison with non-empty content
// also proves that the file is there.
std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void writeFile(const std::string& path, const std::string& data) {
  // The temporary stream closes at the end of the statement, so the data is in the file before the
  // next command runs.
  std::ofstream(path, std::ios::binary) << data;
}

// Each test gets its own folder under /tmp with the same small tree, and a new file system,
// recorder and empty stub. Commands are run as full lines, and their effect is checked on the
// disk, in the archive or in the log.
class Runner : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/unlha_runner_XXXXXX";
    root_ = mkdtemp(tmpl);
    fs_ = archivers::makePosixFileSystem();
    // data/photos/{a.txt, 表.txt, sub/b.bin, empty/}, data/single.txt
    fs_->makeDirectories(root_ + "/data/photos/sub");
    fs_->makeDirectories(root_ + "/data/photos/empty");
    writeFile(root_ + "/data/photos/a.txt", std::string(5000, 'a'));
    // The disk holds this name in UTF-8, while commands and archives carry the same character as
    // 0x95 0x5C, so the tests that pack it cover the conversion both ways.
    writeFile(root_ + "/data/photos/\xE8\xA1\xA8.txt", "hyou");
    writeFile(root_ + "/data/photos/sub/b.bin", std::string("\x01\x02\x03", 3));
    writeFile(root_ + "/data/single.txt", "single");
  }
  void TearDown() override { std::system(("rm -rf '" + root_ + "'").c_str()); }

  std::int32_t run(const std::string& line) {
    // Only the log starts afresh, so it shows the last command alone. The list of questions keeps
    // growing through a test.
    rec_.text.clear();
    // The environment is built for each run, so a stub or an answer changed between two runs
    // counts for the second.
    unlha32::Environment env{*fs_, rec_, [this] { return stub_; }};
    return unlha32::runCommandLine(line, env);
  }
  // Gives the size for each name, so the order inside the archive plays no part in a comparison.
  // Folders get a closing backslash, which tells them from files of the same name.
  std::map<std::string, std::uint64_t> members(const std::string& archive) {
    std::vector<lzh::Member> list;
    EXPECT_EQ(lzh::listArchive(*fs_, archive, list), archivers::kOk);
    std::map<std::string, std::uint64_t> out;
    for (const auto& m : list) out[m.header.name + (m.header.isDirectory() ? "\\" : "")] = m.header.originalSize;
    return out;
  }

  std::string root_;
  std::unique_ptr<archivers::FileSystem> fs_;
  Recorder rec_;
  std::vector<std::uint8_t> stub_;
};

TEST_F(Runner, FolderWithWholeTreeAndEmptyFolders) {
  // The pattern is relative to the base folder, so the stored names begin with photos and not with
  // the path of the test folder.
  std::string cmd = "a \"" + root_ + "/out/Packed\" \"" + root_ + "/data/\" \"photos\\*.*\" -x -r2";
  fs_->makeDirectories(root_ + "/out");
  ASSERT_EQ(run(cmd), 0) << rec_.text;
  // Three folders of size 0 and three files: the sizes are those written in SetUp, and the last
  // name is back in code page 932.
  std::map<std::string, std::uint64_t> expected{{"photos\\", 0},
                                                {"photos\\a.txt", 5000},
                                                {"photos\\empty\\", 0},
                                                {"photos\\sub\\", 0},
                                                {"photos\\sub\\b.bin", 3},
                                                {"photos\\\x95\x5C.txt", 4}};
  EXPECT_EQ(members(root_ + "/out/Packed.lzh"), expected);
  EXPECT_NE(rec_.text.find("photos\\a.txt"), std::string::npos) << rec_.text;
}

// Without -x only the last part of the path is stored.
TEST_F(Runner, AFileAloneIsStoredUnderItsNameAndMaxEffortIsLh7) {
  ASSERT_EQ(run("a \"" + root_ + "/P\" \"" + root_ + "/data/photos/a.txt\" -jm4"), 0) << rec_.text;
  std::vector<lzh::Member> list;
  ASSERT_EQ(lzh::listArchive(*fs_, root_ + "/P.lzh", list), 0);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].header.name, "a.txt");
  EXPECT_STREQ(list[0].header.methodId, "-lh7-");
  // Adding the same file again replaces it; the archive keeps one member.
  ASSERT_EQ(run("a \"" + root_ + "/P\" \"" + root_ + "/data/photos/a.txt\""), 0);
  EXPECT_EQ(members(root_ + "/P.lzh").size(), 1u);
}

TEST_F(Runner, ADottedNameGetsTheArchiveExtensionUnlessTheFileIsThere) {
  // The program passes "a.b" for a chosen "a.b.lzh" and then looks for "a.b.lzh".
  ASSERT_EQ(run("a \"" + root_ + "/a.b\" \"" + root_ + "/data/single.txt\""), 0) << rec_.text;
  EXPECT_TRUE(fs_->stat(root_ + "/a.b.lzh").exists);
  EXPECT_FALSE(fs_->stat(root_ + "/a.b").exists);
  // No file is called a.b, so the name with .lzh added is tried and found.
  ASSERT_EQ(run("x \"" + root_ + "/a.b\" \"" + root_ + "/got/\""), 0) << rec_.text;
  EXPECT_TRUE(fs_->stat(root_ + "/got/single.txt").exists);
  // An archive stored under a name of that shape is still found as named.
  ASSERT_EQ(fs_->rename(root_ + "/a.b.lzh", root_ + "/old.arc"), true);
  // Here old.arc exists under exactly this name, so nothing is added to it.
  ASSERT_EQ(run("x \"" + root_ + "/old.arc\" \"" + root_ + "/again/\""), 0) << rec_.text;
  EXPECT_TRUE(fs_->stat(root_ + "/again/single.txt").exists);
}

// The backslash that opens the pattern must not reach the stored names: the check wants
// single.txt, without a separator in front.
TEST_F(Runner, DriveRootFormPacksTheBaseFoldersContents) {
  // The program sends "D:\" "\*.*" for a dropped drive root; a base folder stands in for it.
  ASSERT_EQ(run("a \"" + root_ + "/R\" \"" + root_ + "/data/\" \"\\*.*\" -x -r2"), 0) << rec_.text;
  auto m = members(root_ + "/R.lzh");
  EXPECT_EQ(m.count("single.txt"), 1u);
  EXPECT_EQ(m.count("photos\\sub\\b.bin"), 1u);
  EXPECT_EQ(m.count("photos\\empty\\"), 1u);
}

// The archive is created inside the very folder being packed, and the pattern takes in everything
// there, so its own file has to be left out.
TEST_F(Runner, ThePackedArchiveIsNotPackedIntoItself) {
  ASSERT_EQ(run("a \"" + root_ + "/data/self\" \"" + root_ + "/data/\" \"*.*\" -x -r2"), 0) << rec_.text;
  EXPECT_EQ(members(root_ + "/data/self.lzh").count("self.lzh"), 0u);
}

// With x the stored folders are made again below a destination that did not exist, the empty one
// included. With e the folder part is dropped, so photos\sub\b.bin lands directly in flat, and the
// pattern keeps a.txt out.
TEST_F(Runner, ExtractsWithPathsIntoANewDestinationAndWithout) {
  ASSERT_EQ(run("a \"" + root_ + "/T\" \"" + root_ + "/data/\" \"photos\\*.*\" -x -r2"), 0);
  ASSERT_EQ(run("x \"" + root_ + "/T.lzh\" \"" + root_ + "/new/dest/\""), 0) << rec_.text;
  EXPECT_EQ(readFile(root_ + "/new/dest/photos/sub/b.bin"), std::string("\x01\x02\x03", 3));
  EXPECT_EQ(readFile(root_ + "/new/dest/photos/\xE8\xA1\xA8.txt"), "hyou");
  EXPECT_TRUE(fs_->stat(root_ + "/new/dest/photos/empty").isDirectory);
  ASSERT_EQ(run("e \"" + root_ + "/T.lzh\" \"" + root_ + "/flat/\" *.bin"), 0) << rec_.text;
  EXPECT_EQ(readFile(root_ + "/flat/b.bin"), std::string("\x01\x02\x03", 3));
  EXPECT_FALSE(fs_->stat(root_ + "/flat/a.txt").exists);
}

// Answering no is not an error: the command still returns 0 and the file keeps its content. The
// questions add up over the runs, so the second archive brings the count to 2.
TEST_F(Runner, ExistingFilesAreAskedAboutAndKeptOnNo) {
  ASSERT_EQ(run("a \"" + root_ + "/T\" \"" + root_ + "/data/single.txt\""), 0);
  fs_->makeDirectories(root_ + "/d");
  writeFile(root_ + "/d/single.txt", "mine");
  ASSERT_EQ(run("x \"" + root_ + "/T.lzh\" \"" + root_ + "/d/\""), 0) << rec_.text;
  ASSERT_EQ(rec_.asked.size(), 1u);
  std::string shown = root_ + "\\d\\single.txt";
  // Only the slashes that come from root_ are left to turn here.
  for (char& c : shown) c = c == '/' ? '\\' : c;
  EXPECT_EQ(rec_.asked[0], shown);  // shown with backslashes
  EXPECT_EQ(readFile(root_ + "/d/single.txt"), "mine");
  // A Japanese name is asked about in code page 932, as every text of the library is.
  ASSERT_EQ(run("a \"" + root_ + "/J\" \"" + root_ + "/data/photos/\x95\x5C.txt\""), 0);  // the command is code page 932
  // This is the UTF-8 form of the name just packed, so the extraction meets an existing file and
  // has to ask.
  writeFile(root_ + "/d/\xE8\xA1\xA8.txt", "mine");
  ASSERT_EQ(run("x \"" + root_ + "/J.lzh\" \"" + root_ + "/d/\""), 0) << rec_.text;
  ASSERT_EQ(rec_.asked.size(), 2u);
  EXPECT_EQ(base::fileNamePart(rec_.asked[1]), "\x95\x5C.txt");
  rec_.answer = archivers::OverwriteAnswer::yes;
  ASSERT_EQ(run("x \"" + root_ + "/T.lzh\" \"" + root_ + "/d/\""), 0);
  EXPECT_EQ(readFile(root_ + "/d/single.txt"), "single");
}

// The steps build on one archive and must stay in this order: f leaves one member, u makes it two,
// m makes it three, and d then takes both .txt members away, so only b.bin with its 3 bytes
// remains.
TEST_F(Runner, UpdateFreshenMoveDelete) {
  std::string arc = root_ + "/U.lzh";
  ASSERT_EQ(run("a \"" + arc + "\" \"" + root_ + "/data/single.txt\""), 0);
  // freshen adds nothing new
  ASSERT_EQ(run("f \"" + arc + "\" \"" + root_ + "/data/photos/a.txt\""), 0) << rec_.text;
  EXPECT_EQ(members(arc).size(), 1u);
  // update adds the new one
  ASSERT_EQ(run("u \"" + arc + "\" \"" + root_ + "/data/photos/a.txt\""), 0) << rec_.text;
  EXPECT_EQ(members(arc).size(), 2u);
  // move: stored and gone from the disk
  ASSERT_EQ(run("m \"" + arc + "\" \"" + root_ + "/data/photos/sub/b.bin\""), 0) << rec_.text;
  EXPECT_EQ(members(arc).count("b.bin"), 1u);
  EXPECT_FALSE(fs_->stat(root_ + "/data/photos/sub/b.bin").exists);
  // delete by wildcard
  ASSERT_EQ(run("d \"" + arc + "\" *.txt"), 0) << rec_.text;
  EXPECT_EQ(members(arc), (std::map<std::string, std::uint64_t>{{"b.bin", 3}}));
}

TEST_F(Runner, ListAndTestWriteALog) {
  ASSERT_EQ(run("a \"" + root_ + "/L\" \"" + root_ + "/data/\" photos\\*.* -x -r2"), 0);
  ASSERT_EQ(run("l \"" + root_ + "/L\""), 0);  // the extension is added for reading too
  EXPECT_NE(rec_.text.find("photos\\sub\\b.bin"), std::string::npos) << rec_.text;
  // The listing counts all six entries, the three folders among them, while the test below counts
  // only the three files.
  EXPECT_NE(rec_.text.find("6 files"), std::string::npos) << rec_.text;
  ASSERT_EQ(run("t \"" + root_ + "/L.lzh\""), 0);
  EXPECT_NE(rec_.text.find("3 files tested"), std::string::npos) << rec_.text;
}

struct CodeCase {
  const char* line;  // %R is the test folder
  std::int32_t code;
};
// Joins the fixture with the parameter, so each row runs in a freshly built folder and leaves
// nothing behind for the next.
class ResultCodes : public Runner, public ::testing::WithParamInterface<CodeCase> {};
TEST_P(ResultCodes, AreTheClassicOnes) {
  writeFile(root_ + "/junk.lzh", std::string(300, 'j'));
  writeFile(root_ + "/empty.lzh", std::string(1, '\0'));  // an end mark alone, as d leaves it
  stub_ = {'M', 'Z', 1, 2, 3};  // so that s gets as far as the archive
  std::string line = GetParam().line;
  // Each pass replaces one %R and searches again from the start. This ends because the folder's
  // path contains no %R itself.
  for (std::size_t at; (at = line.find("%R")) != std::string::npos;) line.replace(at, 2, root_);
  EXPECT_EQ(run(line), GetParam().code) << rec_.text;
  EXPECT_NE(rec_.text, "");  // the reason is in the output
}
// Codes tell apart cases that look alike: a missing archive, a file that is no archive, and an
// archive without members. Adding to junk.lzh is refused like reading it. An unknown command
// letter and an unknown switch share one code, and d needs at least one name.
INSTANTIATE_TEST_SUITE_P(Cases, ResultCodes,
                         ::testing::ValuesIn(std::vector<CodeCase>{
                             {"x %R/missing.lzh %R/o/", archivers::kErrorNotFindArcFile},
                             {"l %R/missing", archivers::kErrorNotFindArcFile},
                             {"x %R/junk.lzh %R/o/", archivers::kErrorNotArcFile},
                             {"a %R/junk.lzh %R/data/single.txt", archivers::kErrorNotArcFile},
                             {"s %R/junk.lzh", archivers::kErrorNotArcFile},
                             {"s %R/empty.lzh", archivers::kErrorNotFindFile},
                             {"a %R/n.lzh %R/data/nothing.txt", archivers::kErrorNotExist},
                             {"k %R/n.lzh", archivers::kErrorCommandName},
                             {"a %R/n.lzh -q9", archivers::kErrorCommandName},
                             {"d %R/n.lzh", archivers::kErrorNotFileName},
                         }));

// The first archive is written with cancel still off. The second run is then stopped, and the
// bytes must equal the earlier ones, so a half-made archive may never take the old one's place.
TEST_F(Runner, CancelLeavesTheArchiveAsItWas) {
  std::string arc = root_ + "/C.lzh";
  ASSERT_EQ(run("a \"" + arc + "\" \"" + root_ + "/data/single.txt\""), 0);
  std::string before = readFile(arc);
  rec_.cancel = true;
  EXPECT_EQ(run("a \"" + arc + "\" \"" + root_ + "/data/photos/a.txt\""), archivers::kErrorUserCancel);
  EXPECT_EQ(readFile(arc), before);
}

TEST_F(Runner, SelfExtractingIsStubAndArchive) {
  stub_ = {'M', 'Z', 1, 2, 3};
  std::string arc = root_ + "/S.LZH";
  ASSERT_EQ(run("a \"" + arc + "\" \"" + root_ + "/data/single.txt\""), 0);
  ASSERT_EQ(run("s \"" + arc + "\" -gw"), 0) << rec_.text;
  std::string exe = readFile(root_ + "/S.exe");
  // The program is the stub followed directly by the unchanged archive, with nothing in between.
  EXPECT_EQ(exe, std::string("MZ\1\2\3", 5) + readFile(arc));
  // No working file may stay behind once the program is in place.
  EXPECT_FALSE(fs_->stat(archivers::temporaryNameFor(root_ + "/S.exe")).exists);
  // Without a stub there is nothing to put in front, so the same archive now gives the code for an
  // unsupported operation.
  stub_.clear();
  EXPECT_EQ(run("s \"" + arc + "\""), archivers::kErrorNotSupport);
}

// The list has CRLF line ends, an empty line and a quoted name. The empty line is skipped and the
// quotes are taken off, which leaves two files.
TEST_F(Runner, ListFileNamesTheFiles) {
  writeFile(root_ + "/list.txt", root_ + "/data/single.txt\r\n\r\n\"" + root_ + "/data/photos/a.txt\"\r\n");
  ASSERT_EQ(run("a \"" + root_ + "/W\" @" + root_ + "/list.txt"), 0) << rec_.text;
  EXPECT_EQ(members(root_ + "/W.lzh").size(), 2u);
}

}  // namespace
