/*
 * Pins the exact text of the packing commands and the archive paths that go with them. Two tables
 * of cases run through entryPiece and through archiveBasePath followed by archiveFolder, and two
 * plain tests then check the complete "a" and "s" lines. The strings are compared whole, so a
 * changed blank, quote or switch order fails a case.
 */
#include "archiver/PackCommands.h"

#include <gtest/gtest.h>

namespace {

// One row of the table: the path to pack, whether it is a folder, whether maximum compression is
// wanted, and the expected text. The folder flag is handed over with the path, so the paths need
// not exist.
struct PieceCase {
  const char* entry;
  bool folder;
  bool maximum;
  const char* piece;
};

class EntryPiece : public testing::TestWithParam<PieceCase> {};

TEST_P(EntryPiece, IsBuiltExactly) {
  const PieceCase& c = GetParam();
  EXPECT_EQ(archiver::entryPiece(c.entry, c.folder, c.maximum), c.piece);
}

// A file stays one quoted path. A folder is cut after its last separator into a quoted parent and
// a quoted name with \*.*, then -x -r2 follows. Maximum compression adds -jm4 at the very end in
// both forms.
INSTANTIATE_TEST_SUITE_P(
    Cases, EntryPiece,
    testing::Values(
        PieceCase{"C:\\data\\notes.txt", false, false, "\"C:\\data\\notes.txt\""},
        PieceCase{"C:\\data\\notes.txt", false, true, "\"C:\\data\\notes.txt\" -jm4"},
        PieceCase{"C:\\My Files\\a b.doc", false, false, "\"C:\\My Files\\a b.doc\""},
        PieceCase{"C:\\data\\photos", true, false, "\"C:\\data\\\" \"photos\\*.*\" -x -r2"},
        PieceCase{"C:\\data\\photos", true, true, "\"C:\\data\\\" \"photos\\*.*\" -x -r2 -jm4"},
        // A drive root: the parent keeps the backslash and the name is empty.
        PieceCase{"D:\\", true, false, "\"D:\\\" \"\\*.*\" -x -r2"},
        PieceCase{"D:\\", true, true, "\"D:\\\" \"\\*.*\" -x -r2 -jm4"},
        // 表 ends in 0x5C and ソ in 0x5C: neither splits the path.
        PieceCase{"C:\\\x95\x5C\\\x83\x5C", true, false, "\"C:\\\x95\x5C\\\" \"\x83\x5C\\*.*\" -x -r2"},
        PieceCase{"C:\\\x95\x5C", true, false, "\"C:\\\" \"\x95\x5C\\*.*\" -x -r2"},
        // A folder named after a drive letter only ("C:photos") splits at the colon.
        PieceCase{"C:photos", true, false, "\"C:\" \"photos\\*.*\" -x -r2"},
        PieceCase{"\\\\server\\share\\dir", true, false, "\"\\\\server\\share\\\" \"dir\\*.*\" -x -r2"}));

struct BaseCase {
  const char* chosen;
  const char* base;
  const char* folder;
};

class ArchiveNames : public testing::TestWithParam<BaseCase> {};

// The folder is taken from the base path, not from the chosen name, so the second check also
// depends on the first step.
TEST_P(ArchiveNames, SplitLikeTheSaveDialogChoice) {
  const BaseCase& c = GetParam();
  EXPECT_EQ(archiver::archiveBasePath(c.chosen), c.base);
  EXPECT_EQ(archiver::archiveFolder(archiver::archiveBasePath(c.chosen)), c.folder);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArchiveNames,
    testing::Values(BaseCase{"C:\\out\\Packed.lzh", "C:\\out\\Packed", "C:\\out"},
                    BaseCase{"C:\\out\\Packed", "C:\\out\\Packed", "C:\\out"},
                    BaseCase{"C:\\out\\a.b.lzh", "C:\\out\\a.b", "C:\\out"},
                    BaseCase{"C:\\Packed.lzh", "C:\\Packed", "C:\\"},
                    BaseCase{"C:\\my.dir\\Packed", "C:\\my.dir\\Packed", "C:\\my.dir"},
                    BaseCase{"C:\\out\\Packed.exe", "C:\\out\\Packed", "C:\\out"},
                    // 表.lzh in a folder named ソ: the trail bytes are no separators.
                    BaseCase{"C:\\\x83\x5C\\\x95\x5C.lzh", "C:\\\x83\x5C\\\x95\x5C", "C:\\\x83\x5C"}));

TEST(PackCommand, JoinsBaseAndPiece) {
  // The folder example with maximum compression.
  EXPECT_EQ(archiver::packCommand("C:\\out\\Packed", archiver::entryPiece("C:\\data\\photos", true, true)),
            "a \"C:\\out\\Packed\" \"C:\\data\\\" \"photos\\*.*\" -x -r2 -jm4");
  // The base goes in as it is, dot included, and a plain file brings no switches.
  EXPECT_EQ(archiver::packCommand("C:\\out\\a.b", archiver::entryPiece("C:\\x.txt", false, false)),
            "a \"C:\\out\\a.b\" \"C:\\x.txt\"");
}

// The extension is appended to the base, never swapped for a part of it, so a.b becomes a.b.LZH.
// The intermediate and the packed archive differ only in the case of the extension, which these
// comparisons do notice.
TEST(SelfExtractCommand, NamesTheIntermediateArchive) {
  EXPECT_EQ(archiver::selfExtractCommand("C:\\out\\Packed"), "s \"C:\\out\\Packed.LZH\" -gw");
  EXPECT_EQ(archiver::selfExtractCommand("C:\\My Out\\a.b"), "s \"C:\\My Out\\a.b.LZH\" -gw");
  EXPECT_EQ(archiver::packedArchivePath("C:\\out\\Packed"), "C:\\out\\Packed.lzh");
  EXPECT_EQ(archiver::intermediateArchivePath("C:\\out\\Packed"), "C:\\out\\Packed.LZH");
  EXPECT_EQ(archiver::selfExtractingPath("C:\\out\\Packed"), "C:\\out\\Packed.exe");
}

}  // namespace
