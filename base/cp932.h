#pragma once
// Byte classes of code page 932 (Shift-JIS) and the path rules built on them.
// Paths are ANSI byte strings; 0x5C ('\') and 0x3A (':') also occur as the second
// byte of a double-byte character, so every split must walk the string from its start.
#include <cstddef>
#include <string>
#include <string_view>

namespace base {

// Lead byte of a double-byte character: 0x81-0x9F and 0xE0-0xFC.
constexpr bool isCp932LeadByte(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// Position of the last byte of `s` that is one of `chars` and not the second byte of a
// double-byte character; npos when there is none.
std::size_t findLastOf(std::string_view s, std::string_view chars);

// Position of the first such byte; npos when there is none.
std::size_t findFirstOf(std::string_view s, std::string_view chars);

// True when the last character of `s` is a backslash (a trailing 0x5C of 表 is not).
bool endsWithBackslash(std::string_view s);

// Text up to and including the last '\' or ':' ("C:\data\" for "C:\data\photos").
std::string pathWithSeparator(std::string_view path);

// Text before the last '\' or ':' without the trailing backslash, except that a drive root
// keeps it: "C:\data" for "C:\data\x", "C:\" for "C:\x".
std::string folderPart(std::string_view path);

// Text after the last '\' or ':'.
std::string fileNamePart(std::string_view path);

// From the last '.' after which no '\' or ':' follows, dot included; empty when none.
std::string extension(std::string_view path);

// `path` without its extension (see extension()).
std::string withoutExtension(std::string_view path);

// Equality ignoring the case of ASCII letters only (double-byte characters compare exactly).
bool equalsIgnoreAsciiCase(std::string_view a, std::string_view b);

}  // namespace base
