/*
 * Finds separators and dots in code page 932 paths and cuts the paths there. The path functions
 * all rest on findLastOf, which walks character starts from the front, so a second byte that looks
 * like a backslash is never taken for one.
 */
#include "base/cp932.h"

namespace base {

namespace {

// Calls f(position) for every position that starts a character.
template <typename F>
void forEachCharStart(std::string_view s, F f) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    f(i);
    // A lead byte at the very end counts as a one-byte character, so the walk stays inside the
    // string.
    if (isCp932LeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) ++i;
  }
}

}  // namespace

std::size_t findLastOf(std::string_view s, std::string_view chars) {
  std::size_t found = std::string_view::npos;
  forEachCharStart(s, [&](std::size_t i) {
    // Later hits overwrite earlier ones. Searching backwards would not do, since a byte's role
    // depends on the bytes before it.
    if (chars.find(s[i]) != std::string_view::npos) found = i;
  });
  return found;
}

std::size_t findFirstOf(std::string_view s, std::string_view chars) {
  std::size_t found = std::string_view::npos;
  forEachCharStart(s, [&](std::size_t i) {
    if (found == std::string_view::npos && chars.find(s[i]) != std::string_view::npos) found = i;
  });
  return found;
}

bool endsWithBackslash(std::string_view s) {
  // Without the empty test, size() - 1 would wrap to npos and equal the "not found" result.
  return !s.empty() && findLastOf(s, "\\") == s.size() - 1;
}

std::string pathWithSeparator(std::string_view path) {
  std::size_t i = findLastOf(path, "\\:");
  return i == std::string_view::npos ? std::string() : std::string(path.substr(0, i + 1));
}

std::string folderPart(std::string_view path) {
  std::size_t i = findLastOf(path, "\\:");
  if (i == std::string_view::npos) return std::string();
  // Drop the separator itself when it is a backslash that does not follow another
  // separator: "C:\x" keeps "C:\", "C:\data\x" gives "C:\data".
  if (i > 0 && path[i] == '\\') {
    std::string_view before = path.substr(0, i);
    // A path like \\x also keeps its separators: i is 1 and the one before it is at 0.
    bool afterSeparator = findLastOf(before, "\\:") == i - 1;
    if (!afterSeparator) return std::string(before);
  }
  return std::string(path.substr(0, i + 1));
}

std::string fileNamePart(std::string_view path) {
  std::size_t i = findLastOf(path, "\\:");
  return std::string(i == std::string_view::npos ? path : path.substr(i + 1));
}

std::string extension(std::string_view path) {
  // Separators are searched along with the dot so that a dotted folder does not count: in C:\a.b\c
  // the last hit is a backslash, hence no extension.
  std::size_t i = findLastOf(path, "\\:.");
  if (i == std::string_view::npos || path[i] != '.') return std::string();
  return std::string(path.substr(i));
}

std::string withoutExtension(std::string_view path) {
  return std::string(path.substr(0, path.size() - extension(path).size()));
}

bool equalsIgnoreAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (isCp932LeadByte(static_cast<unsigned char>(a[i])) && i + 1 < a.size()) {
      // A second byte may lie in 'A'..'Z': the double-byte character compares exactly.
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      ++i;
    } else if (lower(a[i]) != lower(b[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace base
