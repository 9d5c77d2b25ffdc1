/*
 * Reads and writes numbers as text without using the locale. Parsing goes through sign, radix
 * prefix and digits in that order, and one stray character rejects the whole text.
 */
#include "base/number_text.h"

namespace base {

namespace {

int digitValue(char c, int radix) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  // A letter is refused in decimal because its value, 10 or more, is not below the radix; -1
  // passes through unchanged.
  return v < radix ? v : -1;
}

}  // namespace

std::optional<std::int32_t> parseWholeNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int radix = 10;
  if (i < text.size() && text[i] == '$') {
    radix = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    radix = 16;
    i += 2;
  }
  // A sign or prefix with no digits after it, such as "-" or "0x", is no number.
  if (i == text.size()) return std::nullopt;
  // Accumulate in 64 bits; the limit is one past INT32_MAX so that INT32_MIN fits.
  const std::int64_t limit = negative ? 0x80000000LL : 0x7FFFFFFFLL;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    int d = digitValue(text[i], radix);
    if (d < 0) return std::nullopt;
    value = value * radix + d;
    // Testing after each digit keeps value so small that the next multiplication cannot overflow
    // 64 bits, however long the text is.
    if (value > limit) return std::nullopt;
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

std::string formatHundredths(unsigned value, std::string_view decimalSeparator) {
  std::string text = std::to_string(value / 100);
  unsigned fraction = value % 100;
  if (fraction == 0) return text;
  text += decimalSeparator;
  // The tens digit is written even when zero: 105 gives 1.05, while 120 gives 1.2.
  text += static_cast<char>('0' + fraction / 10);
  if (fraction % 10 != 0) text += static_cast<char>('0' + fraction % 10);
  return text;
}

std::string formatWholeNumber(std::int32_t value) { return std::to_string(value); }

}  // namespace base
