#pragma once
// Tokens of an archiver command string: blanks separate, double quotes group and are
// removed, and a backslash is an ordinary character ("C:\out\" is C:\out\). Whether a
// token names a folder (ends in a backslash) is base::endsWithBackslash, which knows
// that the last byte of 表 is no backslash.
#include <string>
#include <string_view>
#include <vector>

namespace base {

std::vector<std::string> splitCommandLine(std::string_view line);

}  // namespace base
