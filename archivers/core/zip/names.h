#pragma once
// How a member's stored name becomes text. Bit 11 says UTF-8; otherwise a Unicode path
// extra field whose CRC matches the stored bytes wins; otherwise a name made on Unix that is
// valid UTF-8 is taken as UTF-8; everything else is code page 932.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zip {

enum class NameSource { utf8Flag, unicodeExtra, unixUtf8, cp932, undecodable };

struct DecodedName {
  std::string utf8;
  NameSource source = NameSource::cp932;
};

// `unicodeExtra` is the body of a 0x7075 field (version, CRC-32 of the stored name, UTF-8).
DecodedName decodeEntryName(std::string_view raw, std::uint16_t flags, std::uint8_t hostSystem,
                            std::optional<std::string_view> unicodeExtra);

}  // namespace zip
