// Whatever the name, an accepted path is relative and made of non-empty components that
// are neither "." nor "..", and holds no ':' or other character Windows gives a meaning.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "archivers/core/safe_name.h"
#include "base/cp932.h"

namespace {

std::vector<std::string> components(const std::string& p, bool cp932) {
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (cp932 && base::isCp932LeadByte(static_cast<unsigned char>(p[i])) && i + 1 < p.size()) {
      parts.back() += p.substr(i++, 2);
    } else if (p[i] == '\\') {
      parts.emplace_back();
    } else {
      if (std::string(":*?\"<>|/").find(p[i]) != std::string::npos) std::abort();
      if (static_cast<unsigned char>(p[i]) < 0x20) std::abort();
      parts.back() += p[i];
    }
  }
  return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  bool cp932 = (data[0] & 1) == 0;
  std::string raw(reinterpret_cast<const char*>(data + 1), size - 1);
  archivers::SafeName r = archivers::sanitizeEntryName(
      raw, cp932 ? archivers::NameEncoding::cp932 : archivers::NameEncoding::utf8);
  if (!r.ok) return 0;
  for (const std::string& part : components(r.path, cp932)) {
    if (part.empty() || part == "." || part == "..") std::abort();
    if (part.back() == '.' || part.back() == ' ') std::abort();
  }
  return 0;
}
