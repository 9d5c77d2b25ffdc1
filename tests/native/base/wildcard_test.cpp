// The wildcard matcher both archiver libraries use, on names of code page 932.
#include "base/wildcard.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct MatchCase {
  const char* pattern;
  const char* name;
  bool matches;
};
class Wildcards : public ::testing::TestWithParam<MatchCase> {};
TEST_P(Wildcards, MatchAsWindowsDoes) {
  EXPECT_EQ(base::matchesWildcard(GetParam().pattern, GetParam().name), GetParam().matches)
      << GetParam().pattern << " " << GetParam().name;
}
INSTANTIATE_TEST_SUITE_P(Names, Wildcards,
                         ::testing::ValuesIn(std::vector<MatchCase>{
                             {"*.*", "readme", true},
                             {"*.txt", "A.TXT", true},
                             {"*.txt", "a.txt.bak", false},
                             {"a?c", "abc", true},
                             {"a?c", "ac", false},
                             {"read*.*", "readme", true},
                             {"*\x95\x5C*", "x\x95\x5Cy", true},  // 表 matches itself
                             {"?", "\x95\x5C", true},            // one character, two bytes
                             {"*\\", "\x95\x5C", false},         // its trail byte is no '\'
                         }));

}  // namespace
