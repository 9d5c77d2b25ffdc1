/*
 * Checks conversion between 32-bit whole numbers and text in both directions. A table fixes which
 * texts parse and which give no value, then formatted numbers are parsed back, and a last test
 * covers hundredths with a chosen separator.
 */
#include "base/number_text.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

struct NumberCase {
  const char* text;
  std::optional<std::int32_t> value;
};

class ParseWholeNumber : public testing::TestWithParam<NumberCase> {};

TEST_P(ParseWholeNumber, ReadsAsTheSettingsStoreRequires) {
  EXPECT_EQ(base::parseWholeNumber(GetParam().text), GetParam().value) << GetParam().text;
}

// Blanks are accepted in front but not behind, and a leading tab is refused. "-2147483648" passes
// though its magnitude is one above INT32_MAX, so the range check must take the sign into account.
// "$80000000" gives no value instead of wrapping to a negative number.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseWholeNumber,
    testing::ValuesIn(std::vector<NumberCase>{
        {"100", 100},
        {"0", 0},
        {"-4", -4},
        {"+7", 7},
        {"   42", 42},
        {"007", 7},
        {"$1F", 31},
        {"0x1f", 31},
        {"0X10", 16},
        {"-$10", -16},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"$7FFFFFFF", INT32_MAX},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"$80000000", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"abc", std::nullopt},
        {"12abc", std::nullopt},
        {"12 ", std::nullopt},
        {"1 2", std::nullopt},
        {"\t5", std::nullopt},
        {"$G", std::nullopt},
        {"1.5", std::nullopt},
        {"yes", std::nullopt},
    }));

TEST(FormatWholeNumber, WritesPlainDecimal) {
  EXPECT_EQ(base::formatWholeNumber(0), "0");
  EXPECT_EQ(base::formatWholeNumber(400), "400");
  EXPECT_EQ(base::formatWholeNumber(-4), "-4");
  EXPECT_EQ(base::formatWholeNumber(INT32_MIN), "-2147483648");
  // INT32_MIN is among the values because its negation does not fit in 32 bits.
  for (std::int32_t v : {INT32_MIN, -1, 0, 1, 350, INT32_MAX}) {
    EXPECT_EQ(base::parseWholeNumber(base::formatWholeNumber(v)), v);
  }
}

TEST(FormatHundredths, WritesTheVersionTable) {
  const std::pair<unsigned, const char*> table[] = {
      {117, "1.17"}, {150, "1.5"}, {200, "2"}, {5, "0.05"}, {0, "0"}, {65535, "655.35"}, {10, "0.1"}, {1001, "10.01"},
  };
  // 150 gives 1.5 with the last zero dropped, while 5 gives 0.05 with its inner zero kept; 200
  // loses the separator too.
  for (const auto& [value, text] : table) EXPECT_EQ(base::formatHundredths(value, "."), text) << value;
  // The system's separator, whatever it is.
  EXPECT_EQ(base::formatHundredths(117, ","), "1,17");
}

}  // namespace
