/*
 * Checks how an archive entry's raw name becomes a relative path with backslashes or is refused
 * with a reason. A table of names runs through one parameterised test as code page 932, and a
 * separate test covers UTF-8. The encoding matters because the same bytes are cut into characters
 * differently, which decides whether a 0x5C byte separates folders.
 */
#include "archivers/core/safe_name.h"

#include <gtest/gtest.h>

namespace {

using archivers::NameEncoding;

struct NameCase {
  std::string raw;
  bool ok;
  std::string path;  // when ok
};

class SafeNames : public ::testing::TestWithParam<NameCase> {};

// A path is compared only for accepted names; a refusal must carry a reason, whose wording is left
// free.
TEST_P(SafeNames, MapsOrRejects) {
  const NameCase& c = GetParam();
  archivers::SafeName r = archivers::sanitizeEntryName(c.raw, NameEncoding::cp932);
  EXPECT_EQ(r.ok, c.ok) << c.raw << ": " << r.reason;
  if (c.ok) EXPECT_EQ(r.path, c.path);
  if (!c.ok) EXPECT_FALSE(r.reason.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SafeNames,
    ::testing::Values(
        NameCase{"a.txt", true, "a.txt"}, NameCase{"dir/sub\\f.bin", true, "dir\\sub\\f.bin"},
        NameCase{"./a//b/", true, "a\\b"}, NameCase{"\x83\x5C\\\x95\x5C.txt", true, "\x83\x5C\\\x95\x5C.txt"},
        // ポ ends in 0x7C ('|'): a second byte, not a forbidden character.
        NameCase{"\x83\x7C.txt", true, "\x83\x7C.txt"}, NameCase{"con.txt.bak", false, ""},
        NameCase{"conference.txt", true, "conference.txt"}, NameCase{"COM10", true, "COM10"},
        NameCase{"..", false, ""}, NameCase{"a/../../b", false, ""}, NameCase{"/etc/passwd", false, ""},
        NameCase{"\\x", false, ""}, NameCase{"\\\\server\\share\\x", false, ""},
        NameCase{"\\\\?\\C:\\x", false, ""}, NameCase{"\\\\.\\PhysicalDrive0", false, ""},
        NameCase{"C:\\Windows\\x.dll", false, ""}, NameCase{"c:x", false, ""}, NameCase{"CON", false, ""},
        NameCase{"dir/nul.txt", false, ""}, NameCase{"Lpt9", false, ""}, NameCase{"aux .c", false, ""},
        NameCase{"com1.", false, ""}, NameCase{"a.", false, ""}, NameCase{"a ", false, ""},
        NameCase{"dir./x", false, ""}, NameCase{"a\x01" "b", false, ""}, NameCase{"a<b", false, ""},
        NameCase{"a?b", false, ""}, NameCase{"a*b", false, ""}, NameCase{"a|b", false, ""},
        NameCase{"a\"b", false, ""}, NameCase{"file.txt:stream", false, ""}, NameCase{"", false, ""},
        NameCase{"./", false, ""}));

TEST(SafeNamesUtf8, SecondBytesOfUtf8AreNeverSeparators) {
  // "ソ" in UTF-8 is E3 82 BD; the 0x5C rule is a code page 932 matter only.
  archivers::SafeName r = archivers::sanitizeEntryName("\xE3\x82\xBD/a", NameEncoding::utf8);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.path, "\xE3\x82\xBD\\a");
  // In UTF-8 mode 0x95 0x5C is no character: the backslash separates.
  EXPECT_EQ(archivers::sanitizeEntryName("\x95\\b", NameEncoding::utf8).path, "\x95\\b");
}

}  // namespace
