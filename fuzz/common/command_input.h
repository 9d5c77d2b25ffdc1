#pragma once
// Command lines from a fuzz input: text up to a 0 byte, taken apart into words as the
// libraries' command lines split them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzcommand {

// The text from `p` up to the next 0 byte (or the end); `p` moves past the 0.
inline std::string_view upToZero(const std::uint8_t*& p, const std::uint8_t* end) {
  const std::uint8_t* start = p;
  while (p < end && *p) ++p;
  std::string_view text(reinterpret_cast<const char*>(start), static_cast<std::size_t>(p - start));
  if (p < end) ++p;
  return text;
}

inline std::vector<std::string> tokens(std::string_view text) {
  std::vector<std::string> out(1);
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '"') {  // as the command line splits
      if (!out.back().empty()) out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  if (out.back().empty()) out.pop_back();
  return out;
}

}  // namespace fuzzcommand
