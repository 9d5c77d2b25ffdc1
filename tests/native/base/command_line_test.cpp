/*
 * Checks that a command line is cut at blanks outside quotes, with quotes removed and backslashes
 * kept as plain characters.
 */
#include "base/command_line.h"

#include <gtest/gtest.h>

namespace {

using Tokens = std::vector<std::string>;

TEST(SplitCommandLine, QuotesGroupAndBackslashesStay) {
  // The backslash before the closing quote of "C:\data\" does not escape it; otherwise the
  // following arguments would run into this token.
  EXPECT_EQ(base::splitCommandLine("a \"C:\\out\\Packed\" \"C:\\data\\\" \"photos\\*.*\" -x -r2 -jm4"),
            (Tokens{"a", "C:\\out\\Packed", "C:\\data\\", "photos\\*.*", "-x", "-r2", "-jm4"}));
  EXPECT_EQ(base::splitCommandLine("x \"C:\\My Files\\a.lzh\" \"C:\\out\\\""),
            (Tokens{"x", "C:\\My Files\\a.lzh", "C:\\out\\"}));
  EXPECT_EQ(base::splitCommandLine("  \t "), Tokens{});
  EXPECT_EQ(base::splitCommandLine("a\"b c\"d \"\""), (Tokens{"ab cd", ""}));
}

TEST(SplitCommandLine, SecondBytesAreNotSyntax) {
  // 表 is 0x95 0x5C; a quote right after it still closes the token.
  EXPECT_EQ(base::splitCommandLine("x \"\x95\x5C\" d"), (Tokens{"x", "\x95\x5C", "d"}));
}

}  // namespace
