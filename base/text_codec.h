#pragma once
// Conversions between code page 932 and UTF-8, without the operating system, so that the
// portable cores can decode archive names natively too. The table is Windows' own.
#include <optional>
#include <string>
#include <string_view>

namespace base {

// Decodes code page 932 bytes; nullopt when a byte sequence has no character.
std::optional<std::string> cp932ToUtf8(std::string_view cp932);

// Encodes UTF-8 to code page 932; a character without a form there becomes `replacement`.
// Invalid UTF-8 bytes become `replacement` too.
std::string utf8ToCp932(std::string_view utf8, char replacement = '?');

// True when `s` is well-formed UTF-8 (no overlongs, no surrogates, at most U+10FFFF).
bool isValidUtf8(std::string_view s);

}  // namespace base
