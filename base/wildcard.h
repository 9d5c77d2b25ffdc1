#pragma once
// Wildcard patterns over code page 932 names, as the archiver libraries match members and
// files: '*' is any run of characters, '?' one character (one or two bytes), ASCII letters
// match without case, '/' and '\' alike, double-byte characters exactly.
#include <string_view>

namespace base {

// True when `name` matches `pattern`. "*" and "*.*" match every name; a pattern ending in
// ".*" also matches a name without a dot ("read*.*" matches "readme"), as on Windows.
bool matchesWildcard(std::string_view pattern, std::string_view name);

}  // namespace base
