#include "base/wildcard.h"

#include <string>

#include "base/cp932.h"

namespace base {

namespace {

std::size_t widthAt(std::string_view s, std::size_t i) {
  return isCp932LeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
}

char folded(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c == '/' ? '\\' : c; }

// Iterative matching with one back-track point, the last star. '*', '?' and '.' are never
// second bytes, so they are found byte by byte.
bool matchFrom(std::string_view p, std::string_view s) {
  std::size_t pi = 0, si = 0, starP = std::string_view::npos, starS = 0;
  while (si < s.size()) {
    if (pi < p.size() && p[pi] == '*') {
      starP = ++pi;
      starS = si;
      continue;
    }
    if (pi < p.size()) {
      std::size_t pw = widthAt(p, pi), sw = widthAt(s, si);
      bool same = p[pi] == '?' || (pw == sw && (pw == 1 ? folded(p[pi]) == folded(s[si])
                                                        : p[pi] == s[si] && p[pi + 1] == s[si + 1]));
      if (same) {
        pi += p[pi] == '?' ? 1 : pw;
        si += sw;
        continue;
      }
    }
    if (starP == std::string_view::npos) return false;
    pi = starP;
    starS += widthAt(s, starS);
    si = starS;
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

}  // namespace

bool matchesWildcard(std::string_view pattern, std::string_view name) {
  if (pattern == "*" || pattern == "*.*") return true;
  // "x.*" also takes a name without a dot: what is left of the pattern, then anything.
  std::size_t n = pattern.size();
  if (n >= 2 && pattern[n - 2] == '.' && pattern[n - 1] == '*' && name.find('.') == std::string_view::npos) {
    return matchFrom(std::string(pattern.substr(0, n - 2)) + "*", name);
  }
  return matchFrom(pattern, name);
}

}  // namespace base
