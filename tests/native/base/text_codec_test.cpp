#include "base/text_codec.h"

#include <gtest/gtest.h>

namespace {

TEST(TextCodec, RoundTripsJapaneseNames) {
  // ソ表能 and half-width ｶﾅ, then ASCII.
  const std::string cp932 = "\x83\x5C\x95\x5C\x94\x5C\xB6\xC5.txt";
  auto utf8 = base::cp932ToUtf8(cp932);
  ASSERT_TRUE(utf8);
  EXPECT_EQ(*utf8, "\xE3\x82\xBD\xE8\xA1\xA8\xE8\x83\xBD\xEF\xBD\xB6\xEF\xBE\x85.txt");
  EXPECT_EQ(base::utf8ToCp932(*utf8), cp932);
}

TEST(TextCodec, RejectsAndReplaces) {
  EXPECT_FALSE(base::cp932ToUtf8("\x81"));       // lead byte at the end
  EXPECT_FALSE(base::cp932ToUtf8("\x85\x40"));   // unassigned
  EXPECT_EQ(base::utf8ToCp932("a\xC3\xA9" "b"), "a?b");   // é has no form in code page 932
  EXPECT_EQ(base::utf8ToCp932("\xF0\x9F\x98\x80"), "?");  // emoji
  EXPECT_EQ(base::utf8ToCp932("\xC0\xAF"), "??");         // overlong '/'
}

TEST(TextCodec, ValidatesUtf8) {
  EXPECT_TRUE(base::isValidUtf8("plain \xE3\x82\xBD"));
  EXPECT_FALSE(base::isValidUtf8("\xED\xA0\x80"));  // surrogate
  EXPECT_FALSE(base::isValidUtf8("\xE3\x82"));      // cut short
  EXPECT_FALSE(base::isValidUtf8("\x83\x5C"));      // code page 932 bytes
}

}  // namespace
