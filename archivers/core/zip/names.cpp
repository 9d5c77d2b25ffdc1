#include "archivers/core/zip/names.h"

#include "archivers/core/zip/decoders.h"
#include "base/text_codec.h"

namespace zip {

namespace {

constexpr std::uint8_t kHostUnix = 3;
constexpr std::uint16_t kFlagUtf8 = 0x0800;

std::uint32_t le32(std::string_view s, std::size_t at) {
  auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + i])); };
  return b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
}

// Last resort for bytes that are neither UTF-8 nor code page 932: keep ASCII, mark the rest,
// so the member can still be named in the log and extracted under a recognisable name.
std::string replaceNonAscii(std::string_view raw) {
  std::string out;
  for (char c : raw) out += (static_cast<unsigned char>(c) < 0x80) ? c : '_';
  return out;
}

}  // namespace

DecodedName decodeEntryName(std::string_view raw, std::uint16_t flags, std::uint8_t hostSystem,
                            std::optional<std::string_view> unicodeExtra) {
  if (flags & kFlagUtf8) {
    if (base::isValidUtf8(raw)) return {std::string(raw), NameSource::utf8Flag};
    return {replaceNonAscii(raw), NameSource::undecodable};
  }
  if (unicodeExtra && unicodeExtra->size() >= 5 && (*unicodeExtra)[0] == 1) {
    std::uint32_t stored = le32(*unicodeExtra, 1);
    std::uint32_t actual = crc32(0, reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size());
    std::string_view text = unicodeExtra->substr(5);
    if (stored == actual && !text.empty() && base::isValidUtf8(text)) {
      return {std::string(text), NameSource::unicodeExtra};
    }
  }
  if (hostSystem == kHostUnix && base::isValidUtf8(raw)) return {std::string(raw), NameSource::unixUtf8};
  if (auto text = base::cp932ToUtf8(raw)) return {*text, NameSource::cp932};
  if (base::isValidUtf8(raw)) return {std::string(raw), NameSource::unixUtf8};
  return {replaceNonAscii(raw), NameSource::undecodable};
}

}  // namespace zip
