#include "archivers/core/safe_name.h"

#include <vector>

#include "base/cp932.h"

namespace archivers {

namespace {

SafeName reject(std::string reason) {
  SafeName r;
  r.reason = std::move(reason);
  return r;
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool isLead(char c, NameEncoding encoding) {
  return encoding == NameEncoding::cp932 && base::isCp932LeadByte(static_cast<unsigned char>(c));
}

// Splits on '\' and '/' at character starts; keeps empty components so that leading
// separators can be told apart.
std::vector<std::string> splitComponents(std::string_view raw, NameEncoding encoding) {
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (isLead(c, encoding) && i + 1 < raw.size()) {
      parts.back() += c;
      parts.back() += raw[++i];
    } else if (isSeparator(c)) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

bool equalsUpper(std::string_view s, std::string_view upper) {
  if (s.size() != upper.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != upper[i]) return false;
  }
  return true;
}

bool isReservedDeviceName(std::string_view component) {
  // The device is named by the text before the first dot, blanks before the dot ignored.
  std::string_view stem = component.substr(0, component.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  for (std::string_view name : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (equalsUpper(stem, name)) return true;
  }
  if (stem.size() == 4 && (equalsUpper(stem.substr(0, 3), "COM") || equalsUpper(stem.substr(0, 3), "LPT")) &&
      stem[3] >= '1' && stem[3] <= '9') {
    return true;
  }
  return false;
}

// Empty when the component is acceptable, else the reason.
std::string checkComponent(const std::string& component, NameEncoding encoding) {
  if (component == "..") return "parent reference '..'";
  for (std::size_t i = 0; i < component.size(); ++i) {
    char c = component[i];
    if (isLead(c, encoding) && i + 1 < component.size()) {
      ++i;
      continue;
    }
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20) return "control character";
    if (c == ':') return "drive letter or alternate data stream ':'";
    if (std::string_view("<>\"|?*").find(c) != std::string_view::npos) {
      return std::string("character not allowed in a file name '") + c + "'";
    }
  }
  // '.' and ' ' are never the second byte of a double-byte character.
  if (component.back() == '.' || component.back() == ' ') return "name ends in a dot or a blank";
  if (isReservedDeviceName(component)) return "reserved device name";
  return std::string();
}

}  // namespace

SafeName sanitizeEntryName(std::string_view raw, NameEncoding encoding) {
  if (raw.empty()) return reject("empty name");
  std::vector<std::string> parts = splitComponents(raw, encoding);
  // A leading separator makes the name absolute ("\x", "/x"), two make it UNC or a device path.
  if (parts.size() > 1 && parts.front().empty()) return reject("absolute path");
  if (parts.front().size() >= 2 && parts.front()[1] == ':' && !isLead(parts.front()[0], encoding)) {
    return reject("drive letter");
  }
  SafeName result;
  for (const std::string& part : parts) {
    if (part.empty() || part == ".") continue;
    std::string why = checkComponent(part, encoding);
    if (!why.empty()) return reject(why);
    if (!result.path.empty()) result.path += '\\';
    result.path += part;
  }
  if (result.path.empty()) return reject("empty name");
  result.ok = true;
  return result;
}

}  // namespace archivers
