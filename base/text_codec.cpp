/*
 * Converts between code page 932 and UTF-8 one character at a time, with the Unicode code point as
 * the middle step. Double-byte characters are found by binary search in two tables of pairs, one
 * for each direction, so each table must stay sorted by its first column. Decoding gives up at the
 * first sequence without a character, whereas encoding puts in the replacement and goes on.
 */
#include "base/text_codec.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "base/cp932.h"

namespace base {

namespace {

#include "base/cp932_table.inc"

void appendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Reads one code point at s[i]; advances i. Returns -1 for an invalid sequence (i advances by 1).
long nextCodePoint(std::string_view s, std::size_t& i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    ++i;
    return c;
  }
  int extra;
  std::uint32_t cp;
  // Smallest code point that needs this length. Anything below it is an overlong form, such as C0
  // 80 for zero.
  std::uint32_t min;
  if ((c & 0xE0) == 0xC0) {
    extra = 1, cp = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    extra = 2, cp = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    extra = 3, cp = c & 0x07, min = 0x10000;
  } else {
    ++i;
    return -1;
  }
  // i + extra is the index of the last continuation byte, so a sequence cut off by the end of the
  // string is refused before it is read.
  if (i + extra >= s.size()) {
    ++i;
    return -1;
  }
  for (int k = 1; k <= extra; ++k) {
    unsigned char t = static_cast<unsigned char>(s[i + k]);
    if ((t & 0xC0) != 0x80) {
      ++i;
      return -1;
    }
    cp = (cp << 6) | (t & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    // Only the lead byte is passed over, so the continuation bytes then fail one by one: the
    // surrogate ED A0 80 becomes three replacements in utf8ToCp932.
    ++i;
    return -1;
  }
  i += extra + 1;
  return static_cast<long>(cp);
}

long singleByteToUnicode(unsigned char c) {
  if (c < 0x80) return c;
  if (c == 0x80) return 0x80;
  if (c == 0xA0) return 0xF8F0;
  // Half-width katakana keep their order, so 0xB1 becomes U+FF71.
  if (c >= 0xA1 && c <= 0xDF) return 0xFF61 + (c - 0xA1);
  if (c >= 0xFD) return 0xF8F1 + (c - 0xFD);
  // Only lead bytes get here, and cp932ToUtf8 handles those before calling.
  return -1;
}

}  // namespace

std::optional<std::string> cp932ToUtf8(std::string_view cp932) {
  std::string out;
  // Fits two bytes becoming three. Half-width katakana grow from one byte to three, so the string
  // may still have to grow.
  out.reserve(cp932.size() * 3 / 2);
  for (std::size_t i = 0; i < cp932.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(cp932[i]);
    if (isCp932LeadByte(c)) {
      if (i + 1 >= cp932.size()) return std::nullopt;
      std::uint16_t code = static_cast<std::uint16_t>((c << 8) | static_cast<unsigned char>(cp932[++i]));
      auto it = std::lower_bound(std::begin(kCp932ToUnicode), std::end(kCp932ToUnicode), code,
                                 [](const std::uint16_t(&p)[2], std::uint16_t v) { return p[0] < v; });
      if (it == std::end(kCp932ToUnicode) || (*it)[0] != code) return std::nullopt;
      appendUtf8(out, (*it)[1]);
    } else {
      long u = singleByteToUnicode(c);
      if (u < 0) return std::nullopt;
      appendUtf8(out, static_cast<std::uint32_t>(u));
    }
  }
  return out;
}

std::string utf8ToCp932(std::string_view utf8, char replacement) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    long cp = nextCodePoint(utf8, i);
    if (cp >= 0 && cp < 0x80) {
      out += static_cast<char>(cp);
      continue;
    }
    // These characters take a single byte, while the table branch below writes two, so they are
    // handled first.
    if (cp >= 0xFF61 && cp <= 0xFF9F) {
      out += static_cast<char>(0xA1 + (cp - 0xFF61));
      continue;
    }
    // The upper bound protects the 16-bit cast: U+1F600 would otherwise be looked up as U+F600.
    // Invalid input (-1) also skips the lookup and ends as the replacement.
    if (cp > 0 && cp <= 0xFFFF) {
      auto it = std::lower_bound(std::begin(kUnicodeToCp932), std::end(kUnicodeToCp932), static_cast<std::uint16_t>(cp),
                                 [](const std::uint16_t(&p)[2], std::uint16_t v) { return p[0] < v; });
      if (it != std::end(kUnicodeToCp932) && (*it)[0] == cp) {
        out += static_cast<char>((*it)[1] >> 8);
        out += static_cast<char>((*it)[1] & 0xFF);
        continue;
      }
    }
    out += replacement;
  }
  return out;
}

bool isValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    if (nextCodePoint(s, i) < 0) return false;
  }
  return true;
}

}  // namespace base
