/*
 * Checks the path helpers on names in code page 932, where the second byte of a character can
 * equal a backslash or an ASCII letter. One table drives the four splitting functions together, so
 * their results for a path must agree. The remaining tests cover trailing backslashes, comparison
 * without case and removing an extension.
 */
#include "base/cp932.h"

#include <gtest/gtest.h>

namespace {

// ソ, 表 and 能 end in 0x5C; ア ends in 0x41, which must not fold to a lower-case letter.
const std::string kSo = "\x83\x5C";
const std::string kHyo = "\x95\x5C";
const std::string kNou = "\x94\x5C";
const std::string kA = "\x83\x41";

struct SplitCase {
  std::string path, folder, fileName, ext, withSeparator;
};

class PathSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(PathSplit, FollowsTheRules) {
  const SplitCase& c = GetParam();
  EXPECT_EQ(base::folderPart(c.path), c.folder);
  EXPECT_EQ(base::fileNamePart(c.path), c.fileName);
  EXPECT_EQ(base::extension(c.path), c.ext);
  EXPECT_EQ(base::pathWithSeparator(c.path), c.withSeparator);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PathSplit,
    ::testing::Values(
        SplitCase{"C:\\out\\Packed.lzh", "C:\\out", "Packed.lzh", ".lzh", "C:\\out\\"},
        SplitCase{"C:\\Packed", "C:\\", "Packed", "", "C:\\"},
        SplitCase{"C:\\", "C:\\", "", "", "C:\\"},
        SplitCase{"C:Packed", "C:", "Packed", "", "C:"},
        SplitCase{"a.b.lzh", "", "a.b.lzh", ".lzh", ""},
        SplitCase{"C:\\data.lzh\\file", "C:\\data.lzh", "file", "", "C:\\data.lzh\\"},
        SplitCase{"\\\\server\\share\\x.zip", "\\\\server\\share", "x.zip", ".zip", "\\\\server\\share\\"},
        // The second byte of ソ/表/能 is 0x5C and never splits the name.
        SplitCase{"C:\\" + kSo + kHyo + kNou, "C:\\", kSo + kHyo + kNou, "", "C:\\"},
        SplitCase{"C:\\" + kHyo + "\\a.txt", "C:\\" + kHyo, "a.txt", ".txt", "C:\\" + kHyo + "\\"},
        SplitCase{"C:\\dir\\" + kNou + ".lzh", "C:\\dir", kNou + ".lzh", ".lzh", "C:\\dir\\"}));

TEST(EndsWithBackslash, KnowsTrailBytes) {
  EXPECT_TRUE(base::endsWithBackslash("C:\\out\\"));
  EXPECT_TRUE(base::endsWithBackslash(kHyo + "\\"));
  EXPECT_FALSE(base::endsWithBackslash("C:\\out\\" + kHyo));
  EXPECT_FALSE(base::endsWithBackslash(""));
}

TEST(EqualsIgnoreAsciiCase, FoldsOnlyAsciiLetters) {
  EXPECT_TRUE(base::equalsIgnoreAsciiCase(".Lzh", ".LZH"));
  EXPECT_TRUE(base::equalsIgnoreAsciiCase(kA + ".zIp", kA + ".ZIP"));
  // 0x61 is 0x41 + 0x20, so folding byte by byte would make these two different characters equal.
  EXPECT_FALSE(base::equalsIgnoreAsciiCase(kA, "\x83\x61"));
  EXPECT_FALSE(base::equalsIgnoreAsciiCase(".lz", ".lzh"));
}

TEST(WithoutExtension, DropsOnlyTheLastExtension) {
  EXPECT_EQ(base::withoutExtension("C:\\out\\a.b.lzh"), "C:\\out\\a.b");
  // The dot belongs to the folder out.d, so nothing is dropped.
  EXPECT_EQ(base::withoutExtension("C:\\out.d\\Packed"), "C:\\out.d\\Packed");
}

}  // namespace
