#pragma once
// LZH member headers: reading levels 0 to 3 with their extended headers, writing level 2.
// Everything read from an archive is checked before use: a header either parses into a
// consistent MemberHeader or is rejected with a reason, never read past its own bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "archivers/core/file_system.h"
#include "archivers/core/lzh/codec.h"
#include "base/byte_stream.h"

namespace lzh {

// Unix file-type bits as the Unix extended header stores them.
constexpr std::uint16_t kUnixTypeMask = 0xF000;
constexpr std::uint16_t kUnixSymlink = 0xA000;
constexpr std::uint16_t kUnixDirectory = 0x4000;

// The largest header we accept. Real headers are well under 64 KiB (level 2 cannot be
// larger); a level-3 header claiming more is hostile or broken.
constexpr std::size_t kMaxHeaderSize = 1 << 20;

struct MemberHeader {
  int level = 2;
  // As stored, NUL-terminated; empty until read (the writer then takes `method`'s id). No
  // literal id here: the self-extracting stub links this code, and its image must hold
  // nothing a scanner could take for a header.
  char methodId[6] = {};
  Method method = Method::lh0;  // Method::unknown for an id we do not know
  std::uint64_t packedSize = 0;    // member data only (level-1 extended headers excluded)
  std::uint64_t originalSize = 0;
  std::uint16_t crc16 = 0;         // of the original data
  bool hasCrc = true;              // false only for a level-0 header too short to hold one
  std::uint8_t osId = 'M';
  std::uint32_t attributes = 0x20;  // MS-DOS attribute bits
  std::uint32_t dosTime = 0;        // MS-DOS date (high word) and time (low word), 0 = none
  std::int64_t unixTime = 0;        // seconds since 1970 (level 2/3 base, or 0x54)
  bool hasUnixTime = false;
  archivers::FileTimes windowsTimes;  // 0x41; zeros when absent
  bool hasUnixMode = false;
  std::uint16_t unixMode = 0;
  std::uint16_t unixUid = 0, unixGid = 0;
  std::string unixUser, unixGroup;
  std::uint32_t codePage = 0;  // 0x46; 0 when absent
  // Path of the member, code page 932 bytes, folders separated by '\'. A folder member's
  // path carries no trailing separator. When the archive has UTF-16 names (0x44/0x45)
  // they are converted to code page 932 here and `utf16Name` says so.
  std::string name;
  bool utf16Name = false;
  // For a link member ("name|target" names, or Unix mode S_IFLNK): its target.
  std::string linkTarget;
  std::string comment;  // 0x3F
  bool hasHeaderCrc = false;  // an 0x00 extended header was present (and matched)
  std::uint32_t headerSize = 0;  // bytes from the header's first byte to the member data

  bool isDirectory() const { return method == Method::lhd && !isSymlink(); }
  bool isSymlink() const {
    return !linkTarget.empty() || (hasUnixMode && (unixMode & kUnixTypeMask) == kUnixSymlink);
  }
  // Last-write time as FILETIME, from the best source present; 0 when none. Only the
  // MS-DOS stamp of levels 0 and 1 is local time: `fromDosTime` converts it; without one
  // the local time zone of the system applies (fileTimeFromLocalDosTime).
  std::uint64_t lastWriteTime(std::uint64_t (*fromDosTime)(std::uint32_t) = nullptr) const;
};

enum class HeaderStatus {
  ok,
  end,         // the end mark (a 0 byte) or the end of the data before any header byte
  truncated,   // the data ends inside a header
  badChecksum, // level 0/1 checksum or 0x00 header CRC does not match
  broken,      // a length or field that cannot be right
  unknownLevel,
  readFailed,
};
const char* headerStatusText(HeaderStatus status);

// Reads one header from `in` (positioned at its first byte) and leaves `in` at the first
// byte of the member data. On anything but ok the contents of `out` are unspecified.
HeaderStatus readHeader(base::ByteReader& in, MemberHeader& out);

// Parses a whole header held in memory; `size` may extend past the header (it is the data
// available). *consumed receives the header's size.
HeaderStatus parseHeader(const std::uint8_t* data, std::size_t size, MemberHeader& out,
                         std::size_t* consumed);

// Writes `h` as a level-2 header (name and folder, attributes, Windows times, 64-bit sizes
// when a size passes 32 bits or `force64` asks so, code page 932, header CRC). The size of
// the result depends only on the name, the flags and force64, so a header can be written
// first with placeholder sizes and overwritten once they are known.
std::vector<std::uint8_t> writeLevel2Header(const MemberHeader& h, bool force64 = false);

// FILETIME <-> MS-DOS time stamp (both as local = UTC here: the archive keeps the exact
// time in the Windows or Unix field, the DOS one is for old readers).
std::uint32_t dosTimeFromFileTime(std::uint64_t fileTime);
std::uint64_t fileTimeFromDosTime(std::uint32_t dosTime);
// The same in the local time zone, which is what an MS-DOS stamp means: level-0/1 headers
// hold local time, and listings show it. 0 for a stamp that is no date.
std::uint32_t localDosTimeFromFileTime(std::uint64_t fileTime);
std::uint64_t fileTimeFromLocalDosTime(std::uint32_t dosTime);

}  // namespace lzh
