/*
 * Reads and writes the headers in front of archive members, and converts between the time formats
 * they hold. Reading goes through measure(), which finds the length of a level 0 to 3 header from
 * however many bytes are there; readHeader() fetches more until that succeeds, then parseHeader()
 * checks the sums and fills a MemberHeader. Extended headers are walked by parseExtensions(),
 * which parks names, 64-bit sizes and the CRC position in an ExtState, to be weighed once the
 * whole chain is known. writeLevel2Header() produces the level 2 form that parseHeader() reads
 * back.
 */
#include "archivers/core/lzh/header.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "base/cp932.h"
#include "base/text_codec.h"

namespace lzh {
namespace {

std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t u32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint64_t u64(const std::uint8_t* p) {
  return static_cast<std::uint64_t>(u32(p)) | (static_cast<std::uint64_t>(u32(p + 4)) << 32);
}

void put16(std::vector<std::uint8_t>& v, std::uint32_t x) {
  v.push_back(static_cast<std::uint8_t>(x));
  v.push_back(static_cast<std::uint8_t>(x >> 8));
}
void put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  put16(v, x & 0xFFFF);
  put16(v, x >> 16);
}
void put64(std::vector<std::uint8_t>& v, std::uint64_t x) {
  put32(v, static_cast<std::uint32_t>(x));
  put32(v, static_cast<std::uint32_t>(x >> 32));
}

constexpr std::size_t kLevel01Fixed = 22;  // up to and including the name length byte
constexpr std::size_t kLevel2Base = 26;
constexpr std::size_t kLevel3Base = 32;

// How many bytes the header at `data` spans. With too few bytes it says `truncated` and
// sets *need to the count that lets it go on; lengths are checked as they are found.
// *chain (level 1 only) remembers how far the chain of extended headers is known good, so
// that a reader growing its buffer record by record does not walk it again each time.
HeaderStatus measure(const std::uint8_t* data, std::size_t avail, std::size_t* need, std::size_t* chain = nullptr) {
  if (avail < 1) {
    *need = 1;
    return HeaderStatus::truncated;
  }
  if (data[0] == 0) return HeaderStatus::end;
  if (avail < kLevel01Fixed) {
    *need = kLevel01Fixed;
    return HeaderStatus::truncated;
  }
  if (data[2] != '-' || data[6] != '-') return HeaderStatus::broken;
  switch (data[20]) {
    case 0: {
      // The first byte counts what follows the two leading bytes (itself and the checksum). With a
      // 5-character name it must be at least 25, since 25 + 2 = 22 + 5.
      std::size_t size = static_cast<std::size_t>(data[0]) + 2;
      if (size < kLevel01Fixed + data[21]) return HeaderStatus::broken;
      *need = size;
      return avail < size ? HeaderStatus::truncated : HeaderStatus::ok;
    }
    case 1: {
      std::size_t base = static_cast<std::size_t>(data[0]) + 2;
      // After the name come the CRC (2 bytes), the OS id (1) and the size of the first extended
      // header (2). parseHeader() reads these without a further check, relying on this one.
      if (base < kLevel01Fixed + data[21] + 5) return HeaderStatus::broken;
      std::size_t pos = base;
      if (avail < pos) {
        *need = pos;
        return HeaderStatus::truncated;
      }
      // Resume where the last call stopped. The saved position is a record boundary already inside
      // the buffer, so the two bytes before it are a size field that can be read.
      if (chain && *chain > pos && *chain <= avail) pos = *chain;
      std::size_t next = u16(data + pos - 2);
      while (next) {
        // A record holds at least its type byte and the 2-byte size of the next one. Refusing less
        // also means that the walk moves on by 3 bytes or more each time and must end at
        // kMaxHeaderSize.
        if (next < 3) return HeaderStatus::broken;
        if (pos + next > kMaxHeaderSize) return HeaderStatus::broken;
        if (avail < pos + next) {
          *need = pos + next;
          if (chain) *chain = pos;
          return HeaderStatus::truncated;
        }
        pos += next;
        next = u16(data + pos - 2);
      }
      *need = pos;
      return HeaderStatus::ok;
    }
    case 2: {
      std::size_t size = u16(data);
      if (size < kLevel2Base) return HeaderStatus::broken;
      *need = size;
      return avail < size ? HeaderStatus::truncated : HeaderStatus::ok;
    }
    case 3: {
      if (avail < 28) {
        *need = 28;
        return HeaderStatus::truncated;
      }
      if (u16(data) != 4) return HeaderStatus::broken;
      std::uint32_t size = u32(data + 24);
      if (size < kLevel3Base || size > kMaxHeaderSize) return HeaderStatus::broken;
      *need = size;
      return avail < size ? HeaderStatus::truncated : HeaderStatus::ok;
    }
    default:
      return HeaderStatus::unknownLevel;
  }
}

// Folder names use 0xFF (and, from Unix writers, '/') between components; neither can be
// the second byte of a code page 932 character, so a plain byte replacement is safe.
std::string withBackslashes(std::string s) {
  for (char& c : s) {
    if (static_cast<unsigned char>(c) == 0xFF || c == '/') c = '\\';
  }
  return s;
}

std::string utf16ToCp932(const std::uint8_t* p, std::size_t bytes) {
  std::string utf8;
  for (std::size_t i = 0; i + 1 < bytes; i += 2) {
    std::uint32_t c = u16(p + i);
    if (c == 0xFFFF) c = '\\';
    if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes) {
      std::uint32_t lo = u16(p + i + 2);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        // For example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; the extra step of
        // 2 skips the low half.
        c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
        i += 2;
      }
    }
    if (c >= 0xD800 && c <= 0xDFFF) c = '?';  // lone surrogate: no character
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else if (c < 0x800) {
      utf8 += static_cast<char>(0xC0 | (c >> 6));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      utf8 += static_cast<char>(0xE0 | (c >> 12));
      utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      utf8 += static_cast<char>(0xF0 | (c >> 18));
      utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return base::utf8ToCp932(utf8);
}

// Findings that cannot be applied while the chain is walked, because records may come in any
// order: the 8-bit names win over the UTF-16 ones, and the 64-bit sizes replace the fixed fields
// at the end.
struct ExtState {
  std::string fileName, dirName, fileName16, dirName16;
  bool haveFileName = false, haveDirName = false, haveFile16 = false, haveDir16 = false;
  std::size_t crcPos = 0;  // offset of the header CRC inside the header, 0 = none
  bool have64 = false;
  std::uint64_t packed64 = 0, original64 = 0;
};

// Walks a chain of extended headers starting at `pos` whose first size is `first`.
// `sizeLen` is 2 (levels 1, 2) or 4 (level 3). Every record must lie inside [pos, end).
HeaderStatus parseExtensions(const std::uint8_t* data, std::size_t pos, std::size_t end, std::uint32_t first,
                             int sizeLen, MemberHeader& h, ExtState& st) {
  std::uint64_t next = first;
  int count = 0;
  while (next) {
    // Since pos never passes end, the subtraction cannot wrap, and a record that passes both tests
    // lies wholly inside the header, its trailing size field included.
    if (next < static_cast<std::uint64_t>(1 + sizeLen) || next > end - pos) return HeaderStatus::broken;
    if (++count > 100000) return HeaderStatus::broken;
    const std::uint8_t* rec = data + pos;
    // The size counts the type byte, the body and the trailing size field: with 2-byte sizes, a
    // record of 5 has a body of 5 - 1 - 2 = 2 bytes.
    std::size_t bodyLen = static_cast<std::size_t>(next) - 1 - sizeLen;
    const std::uint8_t* body = rec + 1;
    // A numeric record too short for its fields is passed over without an error, and a repeated
    // type overwrites the earlier one. In level 1 a file name record therefore replaces the name
    // from the fixed part.
    switch (rec[0]) {
      case 0x00:
        if (bodyLen >= 2) st.crcPos = pos + 1;
        break;
      case 0x01:
        st.fileName.assign(reinterpret_cast<const char*>(body), bodyLen);
        st.haveFileName = true;
        break;
      case 0x02:
        st.dirName.assign(reinterpret_cast<const char*>(body), bodyLen);
        st.haveDirName = true;
        break;
      case 0x3F:
        h.comment.assign(reinterpret_cast<const char*>(body), bodyLen);
        break;
      case 0x40:
        if (bodyLen >= 2) h.attributes = u16(body);
        break;
      case 0x41:
        if (bodyLen >= 24) {
          h.windowsTimes.creation = u64(body);
          h.windowsTimes.lastWrite = u64(body + 8);
          h.windowsTimes.lastAccess = u64(body + 16);
        }
        break;
      case 0x42:
        if (bodyLen >= 16) {
          st.have64 = true;
          st.packed64 = u64(body);
          st.original64 = u64(body + 8);
        }
        break;
      case 0x44:
        st.fileName16 = utf16ToCp932(body, bodyLen);
        st.haveFile16 = true;
        break;
      case 0x45:
        st.dirName16 = utf16ToCp932(body, bodyLen);
        st.haveDir16 = true;
        break;
      case 0x46:
        if (bodyLen >= 4) h.codePage = u32(body);
        break;
      case 0x50:
        if (bodyLen >= 2) {
          h.unixMode = u16(body);
          h.hasUnixMode = true;
        }
        break;
      case 0x51:
        if (bodyLen >= 4) {
          // Group first here, unlike the level 0 Unix fields, where the user id comes first.
          h.unixGid = u16(body);
          h.unixUid = u16(body + 2);
        }
        break;
      case 0x52:
        h.unixGroup.assign(reinterpret_cast<const char*>(body), bodyLen);
        break;
      case 0x53:
        h.unixUser.assign(reinterpret_cast<const char*>(body), bodyLen);
        break;
      case 0x54:
        if (bodyLen >= 4) {
          h.unixTime = u32(body);
          h.hasUnixTime = true;
        }
        break;
      default:
        break;  // other systems' records: nothing we use
    }
    std::size_t nextPos = pos + static_cast<std::size_t>(next);
    next = sizeLen == 2 ? u16(data + nextPos - 2) : u32(data + nextPos - 4);
    pos = nextPos;
  }
  return HeaderStatus::ok;
}

// Asks base:: instead of comparing the last byte, because 0x5C can also be the second byte of a
// code page 932 character.
void stripTrailingSeparators(std::string& s) {
  while (!s.empty() && base::endsWithBackslash(s)) s.pop_back();
}

std::string joinName(std::string dir, const std::string& file) {
  stripTrailingSeparators(dir);
  if (dir.empty()) return file;
  if (file.empty()) return dir;
  return dir + '\\' + file;
}

bool isUtf8CodePage(std::uint32_t cp) { return cp == 65001; }

}  // namespace

const char* headerStatusText(HeaderStatus status) {
  switch (status) {
    case HeaderStatus::ok: return "ok";
    case HeaderStatus::end: return "end of archive";
    case HeaderStatus::truncated: return "header ends early";
    case HeaderStatus::badChecksum: return "header checksum error";
    case HeaderStatus::broken: return "broken header";
    case HeaderStatus::unknownLevel: return "unknown header level";
    case HeaderStatus::readFailed: return "read error";
  }
  return "unknown";
}

HeaderStatus parseHeader(const std::uint8_t* data, std::size_t size, MemberHeader& h, std::size_t* consumed) {
  std::size_t total = 0;
  // Once measure() says ok, the bytes up to `total` are present, so the fixed fields below can be
  // read without further checks; those that a level 0 header may lack are tested one by one. h is
  // untouched on the early returns here, but may be partly filled when a later check fails.
  HeaderStatus st = measure(data, size, &total);
  if (st != HeaderStatus::ok) return st;
  if (total > size) return HeaderStatus::truncated;

  h = MemberHeader{};
  h.level = data[20];
  std::memcpy(h.methodId, data + 2, 5);
  h.methodId[5] = 0;
  h.method = methodFromId(std::string_view(h.methodId, 5));
  std::uint64_t packed = u32(data + 7);
  h.originalSize = u32(data + 11);
  ExtState ext;

  if (h.level == 0 || h.level == 1) {
    std::size_t base = static_cast<std::size_t>(data[0]) + 2;
    // The one-byte sum covers the bytes after the first two up to the end of the base header; in
    // level 1 the extended headers are outside it.
    unsigned sum = 0;
    for (std::size_t i = 2; i < base; ++i) sum += data[i];
    if ((sum & 0xFF) != data[1]) return HeaderStatus::badChecksum;
    h.dosTime = u32(data + 15);
    h.attributes = data[19];
    std::size_t n = data[21];
    ext.fileName.assign(reinterpret_cast<const char*>(data + 22), n);
    ext.haveFileName = true;
    std::size_t after = 22 + n;  // first byte past the name
    if (h.level == 0) {
      // A 5-character name ends at 27: a base of 29 has room for the CRC, 30 for the OS id too and
      // 41 for the whole Unix extension.
      h.hasCrc = base >= after + 2;
      if (h.hasCrc) h.crc16 = u16(data + after);
      // The Unix extension some writers put after the CRC: OS id, version, time, mode, ids.
      if (base >= after + 3) h.osId = data[after + 2];
      if (h.osId == 'U' && base >= after + 2 + 12) {
        const std::uint8_t* u = data + after + 4;
        h.unixTime = u32(u);
        h.hasUnixTime = true;
        h.unixMode = u16(u + 4);
        h.hasUnixMode = true;
        h.unixUid = u16(u + 6);
        h.unixGid = u16(u + 8);
      }
    } else {
      h.crc16 = u16(data + after);
      h.osId = data[after + 2];
      st = parseExtensions(data, base, total, u16(data + base - 2), 2, h, ext);
      if (st != HeaderStatus::ok) return st;
      // Level 1 counts its extended headers in the packed size.
      std::uint64_t extBytes = total - base;
      // A packed size of 1000 with 40 bytes of extended headers leaves 960 bytes of data. Without
      // the test the unsigned subtraction would wrap to a huge size.
      if (packed < extBytes) return HeaderStatus::broken;
      packed -= extBytes;
    }
  } else if (h.level == 2) {
    h.unixTime = u32(data + 15);
    h.hasUnixTime = true;
    h.crc16 = u16(data + 21);
    h.osId = data[23];
    st = parseExtensions(data, kLevel2Base, total, u16(data + 24), 2, h, ext);
    if (st != HeaderStatus::ok) return st;
  } else {
    h.unixTime = u32(data + 15);
    h.hasUnixTime = true;
    h.crc16 = u16(data + 21);
    h.osId = data[23];
    st = parseExtensions(data, kLevel3Base, total, u32(data + 28), 4, h, ext);
    if (st != HeaderStatus::ok) return st;
  }

  if (ext.crcPos) {
    std::uint16_t stored = u16(data + ext.crcPos);
    static const std::uint8_t zero[2] = {0, 0};
    // The CRC covers the whole header with its own two bytes counted as zero. The data is const,
    // so it is summed in three parts with two zeros in the middle.
    std::uint16_t crc = crc16(0, data, ext.crcPos);
    crc = crc16(crc, zero, 2);
    crc = crc16(crc, data + ext.crcPos + 2, total - ext.crcPos - 2);
    if (crc != stored) return HeaderStatus::badChecksum;
    h.hasHeaderCrc = true;
  }
  if (ext.have64) {
    packed = ext.packed64;
    h.originalSize = ext.original64;
  }
  h.packedSize = packed;

  // Names: the code page 932 fields first; UTF-16 ones stand in when those are missing.
  std::string file = ext.haveFileName ? ext.fileName : ext.fileName16;
  std::string dir = ext.haveDirName ? ext.dirName : ext.dirName16;
  if (!ext.haveFileName && ext.haveFile16) h.utf16Name = true;
  if (isUtf8CodePage(h.codePage)) {
    if (base::isValidUtf8(file)) file = base::utf8ToCp932(file);
    if (base::isValidUtf8(dir)) dir = base::utf8ToCp932(dir);
  }
  // A link is stored as "name|target"; '|' may be a second byte, so search from the start.
  // The target is kept as written: it is only ever reported.
  bool linkMode = h.hasUnixMode && (h.unixMode & kUnixTypeMask) == kUnixSymlink;
  if (linkMode || h.method == Method::lhd) {
    std::size_t bar = base::findFirstOf(file, "|");
    if (bar != std::string::npos) {
      h.linkTarget = file.substr(bar + 1);
      if (h.linkTarget.empty()) h.linkTarget = "?";
      file.resize(bar);
    }
  }
  // Separators are unified before joining, since joinName() strips only backslashes: "a", 0xFF,
  // "b", 0xFF and "c.txt" become a\b\c.txt. The link target is cut off by then and keeps its
  // bytes.
  std::string name = joinName(withBackslashes(dir), withBackslashes(file));
  stripTrailingSeparators(name);
  h.name = std::move(name);

  // Sizes that no member can have: a folder with data, or stored data of another size.
  if (h.method == Method::lh0 && h.packedSize != h.originalSize) return HeaderStatus::broken;
  h.headerSize = static_cast<std::uint32_t>(total);
  *consumed = total;
  return HeaderStatus::ok;
}

HeaderStatus readHeader(base::ByteReader& in, MemberHeader& out) {
  std::vector<std::uint8_t> buf;
  // Start with a single byte: an end mark may be the last byte of the archive, and asking for 22
  // at once would come up short and report a truncated header.
  std::size_t need = 1;
  std::size_t chain = 0;
  // Each round reads only what measure() asked for, so that on success `in` stands at the first
  // byte after the header. A level 2 header takes three rounds: 1 byte, 22, then its full size.
  for (;;) {
    if (need > kMaxHeaderSize) return HeaderStatus::broken;
    std::size_t have = buf.size();
    if (need > have) {
      buf.resize(need);
      std::size_t got = in.read(buf.data() + have, need - have);
      buf.resize(have + got);
      if (got < need - have) {
        if (in.failed()) return HeaderStatus::readFailed;
        if (buf.empty()) return HeaderStatus::end;  // no end mark: tolerated
        return HeaderStatus::truncated;
      }
    }
    std::size_t total = 0;
    HeaderStatus st = measure(buf.data(), buf.size(), &total, &chain);
    if (st == HeaderStatus::truncated) {
      if (total <= buf.size()) return HeaderStatus::broken;  // cannot happen; never loop
      need = total;
      continue;
    }
    if (st != HeaderStatus::ok) return st;
    std::size_t consumed = 0;
    return parseHeader(buf.data(), buf.size(), out, &consumed);
  }
}

std::vector<std::uint8_t> writeLevel2Header(const MemberHeader& h, bool force64) {
  std::string dir, file;
  std::string name = h.name;
  while (!name.empty() && base::endsWithBackslash(name)) name.pop_back();
  if (h.method == Method::lhd) {
    dir = name;
  } else {
    std::size_t cut = base::findLastOf(name, "\\");
    if (cut == std::string::npos) {
      file = name;
    } else {
      dir = name.substr(0, cut);
      file = name.substr(cut + 1);
    }
  }
  // Folders travel with 0xFF between components and after the last one.
  std::string dirField;
  if (!dir.empty()) {
    std::size_t start = 0;
    for (;;) {
      std::size_t cut = base::findFirstOf(std::string_view(dir).substr(start), "\\");
      std::string part = dir.substr(start, cut == std::string::npos ? std::string::npos : cut);
      // Doubled backslashes yield empty parts, which are dropped, so the field holds no two 0xFF
      // in a row from them.
      if (!part.empty()) {
        dirField += part;
        dirField += '\xFF';
      }
      if (cut == std::string::npos) break;
      start += cut + 1;
    }
  }

  // The 32-bit fields below hold only the low halves of large sizes; the 0x42 record carries the
  // full ones, which parseHeader() prefers. With force64 it is there whatever the sizes, so that
  // they do not change the header's length.
  bool big = force64 || h.packedSize > 0xFFFFFFFFULL || h.originalSize > 0xFFFFFFFFULL;
  std::vector<std::uint8_t> v;
  put16(v, 0);  // total size, filled in below
  // The id as read is kept byte for byte (it may be one we do not know).
  const char* id = h.methodId[0] == '-' ? h.methodId : methodId(h.method);
  if (id[0] != '-') id = methodId(Method::lh0);
  v.insert(v.end(), id, id + 5);
  put32(v, static_cast<std::uint32_t>(h.packedSize));
  put32(v, static_cast<std::uint32_t>(h.originalSize));
  std::int64_t t = 0;
  if (std::uint64_t ft = h.lastWriteTime()) t = archivers::unixFromFileTime(ft);
  // Seconds outside the unsigned 32-bit range are clamped, as a plain cast would wrap a time
  // before 1970 to a late one. 0 also stands for no time.
  put32(v, static_cast<std::uint32_t>(std::clamp<std::int64_t>(t, 0, 0xFFFFFFFFLL)));
  v.push_back(0x20);
  v.push_back(2);
  put16(v, h.crc16);
  v.push_back('W');

  auto record = [&v](std::uint8_t type, const void* body, std::size_t n) {
    // n + 3 counts the type byte, the body and the 2-byte size that the next call, or the final
    // put16(v, 0), appends.
    put16(v, static_cast<std::uint32_t>(n + 3));  // the size field ends the previous record
    v.push_back(type);
    const auto* b = static_cast<const std::uint8_t*>(body);
    v.insert(v.end(), b, b + n);
  };
  const std::uint8_t zero2[2] = {0, 0};
  record(0x00, zero2, 2);
  // Must be taken right after the CRC record is appended, while its two bytes are the last ones.
  std::size_t crcPos = v.size() - 2;
  record(0x01, file.data(), file.size());
  if (!dirField.empty()) record(0x02, dirField.data(), dirField.size());
  std::vector<std::uint8_t> b;
  put16(b, h.attributes & 0xFFFF);
  record(0x40, b.data(), b.size());
  const archivers::FileTimes& wt = h.windowsTimes;
  if (wt.creation || wt.lastWrite || wt.lastAccess) {
    b.clear();
    put64(b, wt.creation);
    put64(b, wt.lastWrite);
    put64(b, wt.lastAccess);
    record(0x41, b.data(), b.size());
  }
  if (big) {
    b.clear();
    put64(b, h.packedSize);
    put64(b, h.originalSize);
    record(0x42, b.data(), b.size());
  }
  b.clear();
  put32(b, 932);
  record(0x46, b.data(), b.size());
  put16(v, 0);  // no further record
  // A first byte of 0 would read as the end mark: pad such headers by one byte.
  if ((v.size() & 0xFF) == 0) v.push_back(0);
  // The order matters: the CRC goes in last, because it covers the padding and the final size
  // while its own bytes are still zero. The padding lies behind the closing zero size, where
  // parseExtensions() no longer looks.
  v[0] = static_cast<std::uint8_t>(v.size());
  v[1] = static_cast<std::uint8_t>(v.size() >> 8);
  std::uint16_t crc = crc16(0, v.data(), v.size());
  v[crcPos] = static_cast<std::uint8_t>(crc);
  v[crcPos + 1] = static_cast<std::uint8_t>(crc >> 8);
  return v;
}

// Picks the most precise time there is: Windows time, then Unix seconds, then DOS time. A zero
// counts as missing at each stage. The DOS time goes through fromDosTime if given, otherwise it is
// taken as local time. 0 means no time known.
std::uint64_t MemberHeader::lastWriteTime(std::uint64_t (*fromDosTime)(std::uint32_t)) const {
  if (windowsTimes.lastWrite) return windowsTimes.lastWrite;
  if (hasUnixTime && unixTime) return archivers::fileTimeFromUnix(unixTime);
  if (dosTime) return fromDosTime ? fromDosTime(dosTime) : fileTimeFromLocalDosTime(dosTime);
  return 0;
}

namespace {
// Days since 1970-01-01 for a civil date, and back (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years run from March here, so that the leap day is the last day of a year and month lengths
  // follow one formula. January and February belong to the year before.
  y -= m <= 2;
  std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  unsigned yoe = static_cast<unsigned>(y - era * 400);
  // For 1970-01-01: y = 1969, era 4, yoe 369, doy (153 * 10 + 2) / 5 = 306, doe 135080, and 4 *
  // 146097 + 135080 - 719468 = 0. The -3 wraps in unsigned arithmetic, but the sum comes out
  // right.
  unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}
void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  unsigned doe = static_cast<unsigned>(z - era * 146097);
  unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<std::int64_t>(yoe) + era * 400;
  unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  // Months 10 and 11 counted from March are January and February, which belong to the next
  // calendar year, hence the step below.
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}
}  // namespace

std::uint32_t dosTimeFromFileTime(std::uint64_t fileTime) {
  if (!fileTime) return 0;
  std::int64_t s = archivers::unixFromFileTime(fileTime);
  std::int64_t days = s >= 0 ? s / 86400 : (s - 86399) / 86400;
  std::int64_t secs = s - days * 86400;
  std::int64_t y;
  unsigned m, d;
  civilFromDays(days, y, m, d);
  if (y < 1980) return (1 << 5 | 1) << 16;  // 1980-01-01, the earliest DOS date
  if (y > 2107) y = 2107;
  std::uint32_t date = static_cast<std::uint32_t>(((y - 1980) << 9) | (m << 5) | d);
  // Seconds are stored halved: 13:45:31 packs as 13 << 11 | 45 << 5 | 15 and reads back as
  // 13:45:30.
  std::uint32_t time = static_cast<std::uint32_t>(((secs / 3600) << 11) | (((secs / 60) % 60) << 5) | ((secs % 60) / 2));
  return (date << 16) | time;
}

std::uint64_t fileTimeFromDosTime(std::uint32_t dosTime) {
  if (!dosTime) return 0;
  unsigned date = dosTime >> 16, time = dosTime & 0xFFFF;
  unsigned m = (date >> 5) & 15, d = date & 31;
  // Zero is the answer for no valid time. A day past the month's end is not refused but runs on
  // into the next month.
  if (m < 1 || m > 12 || d < 1) return 0;
  std::int64_t days = daysFromCivil(1980 + (date >> 9), m, d);
  std::int64_t s = days * 86400 + (time >> 11) * 3600 + ((time >> 5) & 63) * 60 + (time & 31) * 2;
  return archivers::fileTimeFromUnix(s);
}

std::uint32_t localDosTimeFromFileTime(std::uint64_t fileTime) {
  if (!fileTime) return 0;
  std::time_t t = static_cast<std::time_t>(archivers::unixFromFileTime(fileTime));
  std::tm tm{};
#ifdef _WIN32
  if (localtime_s(&tm, &t) != 0) return dosTimeFromFileTime(fileTime);
#else
  if (!localtime_r(&t, &tm)) return dosTimeFromFileTime(fileTime);
#endif
  int y = tm.tm_year + 1900;
  if (y < 1980) return (1 << 5 | 1) << 16;
  if (y > 2107) y = 2107;
  std::uint32_t date = static_cast<std::uint32_t>(((y - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  std::uint32_t time = static_cast<std::uint32_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  return (date << 16) | time;
}

std::uint64_t fileTimeFromLocalDosTime(std::uint32_t dosTime) {
  if (!dosTime) return 0;
  unsigned date = dosTime >> 16, time = dosTime & 0xFFFF;
  std::tm tm{};
  // DOS years count from 1980 and tm_year from 1900, so 45 becomes 125, the year 2025; DOS months
  // start at 1, tm_mon at 0.
  tm.tm_year = static_cast<int>(date >> 9) + 80;
  tm.tm_mon = static_cast<int>((date >> 5) & 15) - 1;
  tm.tm_mday = static_cast<int>(date & 31);
  tm.tm_hour = static_cast<int>(time >> 11);
  tm.tm_min = static_cast<int>((time >> 5) & 63);
  tm.tm_sec = static_cast<int>(time & 31) * 2;
  tm.tm_isdst = -1;  // whatever daylight saving applied on that date
  // mktime() would quietly carry an excess such as month 13 into the next field, so such values
  // are refused first. A 31st in a shorter month still passes and is carried over.
  if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_hour > 23 || tm.tm_min > 59 || tm.tm_sec > 59)
    return 0;
  std::time_t t = std::mktime(&tm);
  // -1 is mktime()'s error value, and no time from 1980 on can equal it. The fields are then read
  // as UTC.
  if (t == static_cast<std::time_t>(-1)) return fileTimeFromDosTime(dosTime);
  return archivers::fileTimeFromUnix(static_cast<std::int64_t>(t));
}

}  // namespace lzh
