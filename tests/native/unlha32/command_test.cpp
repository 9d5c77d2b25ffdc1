// Taking UnLha32 command strings apart, and the name matching the commands use.
#include <gtest/gtest.h>

#include "archivers/unlha32/command.h"
#include "archivers/unlha32/runner.h"

namespace {

using unlha32::CommandKind;
using unlha32::parseCommand;

// An archive name without an extension gets .lzh. The next name ends in a backslash and so becomes
// the base folder, and what follows is a file pattern kept apart from that folder.
TEST(ParseCommand, TakesThePackingCommandOfAFolderApart) {
  auto r = parseCommand(R"(a "C:\out\Packed" "C:\data\" "photos\*.*" -x -r2 -jm4)", nullptr);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.command.kind, CommandKind::add);
  EXPECT_EQ(r.command.archive, "C:\\out\\Packed.lzh");
  EXPECT_EQ(r.command.baseFolder, "C:\\data\\");
  // This has to be an ASSERT, since files[0] is read next and must exist.
  ASSERT_EQ(r.command.files.size(), 1u);
  EXPECT_EQ(r.command.files[0], "photos\\*.*");
  EXPECT_TRUE(r.command.switches.storePaths);
  EXPECT_EQ(r.command.switches.recursion, unlha32::Recursion::folderTrees);
  EXPECT_EQ(r.command.switches.effort, 4);
}

// A check of the last byte alone would see 0x5C, take the name for a base folder and leave no file
// to pack.
TEST(ParseCommand, ANameEndingIn表IsNoBaseFolder) {
  // 表 is 0x95 0x5C: its second byte is no backslash.
  auto r = parseCommand("a arc \"C:\\data\\\x95\x5C\"", nullptr);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.command.baseFolder, "");
  ASSERT_EQ(r.command.files.size(), 1u);
  EXPECT_EQ(r.command.files[0], "C:\\data\\\x95\x5C");
}

// In these raw strings the closing quote follows a backslash directly, so the parser must not read
// the pair as an escaped quote. For x the name with the final backslash is the destination, and it
// arrives in baseFolder as it does for a.
TEST(ParseCommand, ExtractionDestinationAndSfx) {
  auto x = parseCommand(R"(x "C:\dl\photos.lzh" "C:\out\")", nullptr);
  ASSERT_TRUE(x.ok);
  EXPECT_EQ(x.command.kind, CommandKind::extractWithPaths);
  EXPECT_EQ(x.command.archive, "C:\\dl\\photos.lzh");
  EXPECT_EQ(x.command.baseFolder, "C:\\out\\");
  EXPECT_TRUE(x.command.files.empty());
  auto s = parseCommand(R"(s "C:\out\Packed.LZH" -gw)", nullptr);
  ASSERT_TRUE(s.ok);
  EXPECT_EQ(s.command.kind, CommandKind::sfx);
  EXPECT_EQ(s.command.archive, "C:\\out\\Packed.LZH");  // an extension stays as it is
  EXPECT_TRUE(s.command.switches.guiSfx);
  // The extension is replaced here, not appended: Packed.LZH becomes Packed.exe.
  EXPECT_EQ(unlha32::sfxPathFor(s.command.archive), "C:\\out\\Packed.exe");
}

// The error column holds only a part of the message, which the test looks for anywhere in the
// text.
struct BadCase {
  const char* line;
  const char* error;
};
class ParseErrors : public ::testing::TestWithParam<BadCase> {};
TEST_P(ParseErrors, SayWhy) {
  auto r = parseCommand(GetParam().line, nullptr);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find(GetParam().error), std::string::npos) << r.error;
}
// The rows cover an unknown letter, a known switch with a bad value (-jmx), lines that end before
// the command or the archive is named, and a list file that cannot be read.
INSTANTIATE_TEST_SUITE_P(Lines, ParseErrors,
                         ::testing::ValuesIn(std::vector<BadCase>{
                             {"q arc.lzh", "unknown command: q"},
                             {"a arc.lzh -z", "unknown switch: -z"},
                             {"a arc.lzh -jmx", "unknown switch"},
                             {"-r2", "no command"},
                             {"a", "no archive"},
                             {"a arc @/no/such/list", "list file"},
                         }));

// Switches may stand before the command letter, between it and the archive, and after the archive,
// with a dash or a slash. Once they are taken out, u, arc, f1 and f2 remain in that order. Neither
// f1 nor f2 ends in a backslash, so both are files.
TEST(ParseCommand, SwitchesAnywhereAndSlashForm) {
  auto r = parseCommand("-n u /m1 arc -o6 -c -a1 -h1 f1 f2", nullptr);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.command.kind, CommandKind::update);
  EXPECT_TRUE(r.command.switches.noProgress);
  EXPECT_TRUE(r.command.switches.noQuestions);
  EXPECT_TRUE(r.command.switches.noTimeCheck);
  EXPECT_TRUE(r.command.switches.attributes);
  EXPECT_EQ(r.command.switches.method, unlha32::PackMethod::lh6);
  EXPECT_EQ(r.command.switches.headerLevel, 1);
  EXPECT_EQ(r.command.files, (std::vector<std::string>{"f1", "f2"}));
}

struct SelectCase {
  std::vector<std::string> patterns;
  const char* name;
  bool selected;
};
class MemberSelection : public ::testing::TestWithParam<SelectCase> {};
TEST_P(MemberSelection, Works) {
  EXPECT_EQ(unlha32::memberSelected(GetParam().patterns, GetParam().name), GetParam().selected) << GetParam().name;
}
// No pattern selects everything, and otherwise one matching pattern is enough. A pattern without a
// folder matches the name at any depth, while one with a folder must match that too. A folder's
// name selects all below it, but only as a whole component: doc does not select docs\a.bin. Case
// is ignored.
INSTANTIATE_TEST_SUITE_P(Patterns, MemberSelection,
                         ::testing::ValuesIn(std::vector<SelectCase>{
                             {{}, "any\\thing", true},
                             {{"*.txt"}, "docs\\a.txt", true},
                             {{"docs\\*.txt"}, "other\\a.txt", false},
                             {{"docs"}, "docs\\sub\\a.bin", true},
                             {{"docs\\"}, "docs\\a.bin", true},
                             {{"doc"}, "docs\\a.bin", false},
                             {{"A.TXT"}, "a.txt", true},
                             {{"a.txt"}, "sub\\a.txt", true},
                             {{"x.txt", "y.txt"}, "y.txt", true},
                         }));

}  // namespace
