#pragma once
// Whole numbers as the settings store writes and reads them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace base {

// Reads a 32-bit signed whole number: leading blanks, an optional '+' or '-', then decimal
// digits, or hexadecimal digits after '$' or "0x". Anything after the digits, an empty
// text or a value outside the signed 32-bit range gives no number.
std::optional<std::int32_t> parseWholeNumber(std::string_view text);

// A count of hundredths (a library's version word: 117 for 1.17) as the general number
// format writes it: no trailing zeros after the separator, no separator for a whole value.
std::string formatHundredths(unsigned value, std::string_view decimalSeparator);

// Decimal digits, '-' for negative values, no sign and no leading zeros otherwise.
std::string formatWholeNumber(std::int32_t value);

}  // namespace base
