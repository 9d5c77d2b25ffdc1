/*
 * Splits a command string in one pass, carrying the token so far and two flags, inside a token and
 * inside quotes, from character to character.
 */
#include "base/command_line.h"

#include "base/cp932.h"

namespace base {

std::vector<std::string> splitCommandLine(std::string_view line) {
  std::vector<std::string> tokens;
  std::string current;
  bool inToken = false;
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (base::isCp932LeadByte(static_cast<unsigned char>(c)) && i + 1 < line.size()) {
      // A second byte is never a quote or a blank.
      current += c;
      current += line[++i];
      inToken = true;
    } else if (c == '"') {
      // Quotes may open in mid-token: a"b c"d gives the single token ab cd.
      quoted = !quoted;
      inToken = true;  // "" is an empty token
    } else if (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
      if (inToken) tokens.push_back(std::move(current));
      current.clear();
      inToken = false;
    } else {
      current += c;
      inToken = true;
    }
  }
  // An unclosed quote runs to the end of the line, and its text still becomes a token.
  if (inToken) tokens.push_back(std::move(current));
  return tokens;
}

}  // namespace base
