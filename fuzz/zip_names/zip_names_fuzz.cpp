// Name decoding and the sanitiser together: whatever the stored bytes, flags and extra field,
// the decoded name is valid UTF-8 and an accepted path never climbs out or starts at a root.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "archivers/core/safe_name.h"
#include "archivers/core/zip/names.h"
#include "base/text_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  std::uint16_t flags = static_cast<std::uint16_t>(data[0] << 8 | data[1]);
  std::uint8_t host = data[2] % 20;
  std::string_view rest(reinterpret_cast<const char*>(data + 3), size - 3);
  // An optional Unicode path field after a 0x00 byte.
  std::optional<std::string_view> extra;
  std::size_t split = rest.find('\0');
  std::string_view raw = rest.substr(0, split);
  if (split != std::string_view::npos) extra = rest.substr(split + 1);
  zip::DecodedName name = zip::decodeEntryName(raw, flags, host, extra);
  if (!base::isValidUtf8(name.utf8)) std::abort();
  archivers::SafeName safe = archivers::sanitizeEntryName(name.utf8, archivers::NameEncoding::utf8);
  if (safe.ok) {
    const std::string& p = safe.path;
    if (p.empty() || p[0] == '\\' || p[0] == '/' || p.find(':') != std::string::npos) std::abort();
    std::size_t start = 0;
    for (;;) {
      std::size_t end = p.find('\\', start);
      std::string_view part = std::string_view(p).substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (part == ".." || part == "." || part.empty()) std::abort();
      if (end == std::string::npos) break;
      start = end + 1;
    }
    (void)base::utf8ToCp932(p);
  }
  return 0;
}
