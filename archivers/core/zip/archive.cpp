/*
 * Reads a ZIP archive from its end. Archive::open finds the end record, takes the 64-bit values if
 * a ZIP64 locator precedes it, works out where the central directory really starts, and turns each
 * directory record into an Entry. Two passes over the entries follow: checkLocalHeaders compares
 * each with its local header and sets dataOffset, then checkExtents uses those offsets to find
 * overlaps, so their order matters. Damage to the archive as a whole goes through fail and drops
 * all entries, while a fault in one member only fills its problem text and leaves the others
 * usable.
 */
#include "archivers/core/zip/archive.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <optional>

namespace zip {

namespace {

// Signatures as u32 reads them, low byte first: 0x04034b50 is stored as the bytes 50 4B 03 04,
// "PK" and two numbers.
constexpr std::uint32_t kSigLocal = 0x04034b50;
constexpr std::uint32_t kSigCentral = 0x02014b50;
constexpr std::uint32_t kSigEnd = 0x06054b50;
constexpr std::uint32_t kSigEnd64 = 0x06064b50;
constexpr std::uint32_t kSigLocator64 = 0x07064b50;
// Sizes of the fixed part of each record; names, extra fields and comments follow it and are
// counted separately.
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kLocatorSize = 20;
constexpr std::size_t kEnd64Size = 56;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
constexpr std::uint8_t kHostUnix = 3;

// Bounds-checked little-endian view of a byte block.
struct Bytes {
  const std::uint8_t* p;
  std::size_t n;
  // Written as a subtraction so that a huge `at` or `len` cannot wrap round and pass. The readers
  // below do no check of their own: call has() for the range first.
  bool has(std::size_t at, std::size_t len) const { return at <= n && len <= n - at; }
  std::uint16_t u16(std::size_t at) const { return static_cast<std::uint16_t>(p[at] | p[at + 1] << 8); }
  std::uint32_t u32(std::size_t at) const {
    return static_cast<std::uint32_t>(p[at]) | static_cast<std::uint32_t>(p[at + 1]) << 8 |
           static_cast<std::uint32_t>(p[at + 2]) << 16 | static_cast<std::uint32_t>(p[at + 3]) << 24;
  }
  std::uint64_t u64(std::size_t at) const { return u32(at) | static_cast<std::uint64_t>(u32(at + 4)) << 32; }
};

// A short read counts as failure, so callers never parse a partly filled buffer.
bool readExact(RandomSource& source, std::uint64_t offset, std::uint8_t* dst, std::size_t n) {
  return source.readAt(offset, dst, n) == n;
}

// Calls `fn(id, body)` for each well-formed field of an extra block; a field running past the
// block's end stops the walk (some writers pad with junk).
template <typename Fn>
void forEachExtra(Bytes extra, Fn fn) {
  std::size_t at = 0;
  while (extra.has(at, 4)) {
    std::uint16_t id = extra.u16(at);
    std::uint16_t len = extra.u16(at + 2);
    if (!extra.has(at + 4, len)) break;
    fn(id, Bytes{extra.p + at + 4, len});
    // Steps over the 4-byte header and the body: a field with len 5 takes 9 bytes.
    at += 4u + len;
  }
}

// The ZIP64 field holds, in this order, only the values whose 32-bit fields are saturated.
struct Zip64Values {
  std::uint64_t size, packed, offset;
  bool ok = true;
};
// Starts from the 32-bit values and replaces the saturated ones. With size32 and offset32 at
// 0xFFFFFFFF and packed32 at 1000, the size comes from bytes 0-7 of the field, the offset from
// bytes 8-15, and packed stays 1000. Local headers store no offset, so they pass withOffset false.
// A field too short for a value it should hold clears ok.
Zip64Values applyZip64(Bytes extra, std::uint32_t size32, std::uint32_t packed32, std::uint32_t offset32,
                       bool withOffset) {
  Zip64Values v{size32, packed32, offset32};
  bool needed = size32 == 0xFFFFFFFF || packed32 == 0xFFFFFFFF || (withOffset && offset32 == 0xFFFFFFFF);
  bool found = false;
  forEachExtra(extra, [&](std::uint16_t id, Bytes body) {
    // Only the first ZIP64 field counts; a second one cannot change the values.
    if (id != 0x0001 || found) return;
    found = true;
    std::size_t at = 0;
    auto take = [&](std::uint64_t& value) {
      if (!body.has(at, 8)) {
        v.ok = false;
        return;
      }
      value = body.u64(at);
      at += 8;
    };
    if (size32 == 0xFFFFFFFF) take(v.size);
    if (packed32 == 0xFFFFFFFF) take(v.packed);
    if (withOffset && offset32 == 0xFFFFFFFF) take(v.offset);
  });
  if (needed && !found) {
    // Saturated values without their field: take them literally (a member of exactly
    // 4 GiB - 1 bytes is legal); the extent and local checks catch real nonsense.
  }
  return v;
}

// Picks the best time available: NTFS, then the extended timestamp, then the DOS time. The last
// fallback needs dosDate and dosTime to be set in the entry already.
void readTimes(Bytes extra, Entry& e) {
  bool ntfs = false;
  forEachExtra(extra, [&](std::uint16_t id, Bytes body) {
    if (id == 0x000A && body.n >= 4) {
      // The NTFS field opens with 4 reserved bytes, then holds its own list of tag, length and
      // body; tag 1 carries three 8-byte times, hence the 24.
      std::size_t at = 4;
      while (body.has(at, 4)) {
        std::uint16_t tag = body.u16(at);
        std::uint16_t len = body.u16(at + 2);
        if (!body.has(at + 4, len)) break;
        if (tag == 1 && len >= 24) {
          e.times.lastWrite = body.u64(at + 4);
          e.times.lastAccess = body.u64(at + 12);
          e.times.creation = body.u64(at + 20);
          // A zero write time does not count as found, so the sources below still get to supply
          // lastWrite.
          ntfs = e.times.lastWrite != 0;
        }
        at += 4u + len;
      }
    }
  });
  if (ntfs) return;
  bool unixTime = false;
  forEachExtra(extra, [&](std::uint16_t id, Bytes body) {
    // Bit 0 of the flag byte says that a modification time is present; 5 bytes are the flags plus
    // that 32-bit time. The value is signed, so times before 1970 work.
    if (id == 0x5455 && body.n >= 5 && (body.p[0] & 1) && !unixTime) {
      std::int32_t seconds = static_cast<std::int32_t>(body.u32(1));
      e.times.lastWrite = archivers::fileTimeFromUnix(seconds);
      unixTime = true;
    }
  });
  if (!unixTime) e.times.lastWrite = fileTimeFromDos(e.dosDate, e.dosTime);
}

}  // namespace

// Unpacks the bit fields: date 0x5821 gives year 44 + 80 = 124 (2024), month 1, day 1, and time
// 0x6000 gives 12:00:00. Seconds are stored halved, so odd seconds are lost.
std::uint64_t fileTimeFromDos(std::uint16_t date, std::uint16_t time) {
  std::tm tm{};
  tm.tm_year = ((date >> 9) & 0x7F) + 80;
  tm.tm_mon = ((date >> 5) & 0x0F) - 1;
  tm.tm_mday = date & 0x1F;
  tm.tm_hour = (time >> 11) & 0x1F;
  tm.tm_min = (time >> 5) & 0x3F;
  tm.tm_sec = (time & 0x1F) * 2;
  // -1 lets mktime decide whether daylight saving time applied on that date.
  tm.tm_isdst = -1;
  // mktime would silently normalise values out of range, so they are refused first. The day is not
  // checked against the month's length: 31 February still rolls over into March.
  if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday == 0 || tm.tm_hour > 23 || tm.tm_min > 59 || tm.tm_sec > 59) {
    return 0;
  }
  std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return 0;
  return archivers::fileTimeFromUnix(static_cast<std::int64_t>(t));
}

bool Entry::isDirectory() const {
  if (!rawName.empty() && (rawName.back() == '/' || rawName.back() == '\\')) return true;
  // With a Unix host the upper 16 bits hold the file mode; 0xF000 masks its type, where 0x4000 is
  // a directory and 0xA000 a symbolic link.
  if (hostSystem() == kHostUnix && ((externalAttributes >> 16) & 0xF000) == 0x4000) return true;
  // The DOS directory bit counts only for an empty member, so one that has data is still treated
  // as a file.
  return (externalAttributes & archivers::kAttrDirectory) && size == 0;
}

bool Entry::isSymlink() const {
  if (hostSystem() == kHostUnix) return ((externalAttributes >> 16) & 0xF000) == 0xA000;
  return (externalAttributes & 0x400) != 0;  // a Windows reparse point (link, junction)
}

std::uint32_t Entry::dosAttributes() const {
  std::uint32_t attributes = 0;
  if (hostSystem() == kHostUnix) {
    std::uint32_t mode = externalAttributes >> 16;
    // Only the owner's write bit matters: mode 0444 becomes read-only, 0644 does not. A mode of 0
    // means that none was stored and sets nothing.
    if (mode && !(mode & 0200)) attributes |= archivers::kAttrReadOnly;
  } else {
    // The mask keeps the four settable bits and drops others, such as the directory and reparse
    // point bits.
    attributes = externalAttributes &
                 (archivers::kAttrReadOnly | archivers::kAttrHidden | archivers::kAttrSystem | archivers::kAttrArchive);
  }
  return attributes;
}

// Hands the status back so that open can return in one statement, and drops entries parsed so far
// so that a failed open exposes no partial list.
OpenStatus Archive::fail(OpenStatus status, const char* what) {
  error_ = what;
  entries_.clear();
  return status;
}

OpenStatus Archive::open(RandomSource& source) {
  entries_.clear();
  comment_.clear();
  error_.clear();
  prefix_ = 0;
  const std::uint64_t fileSize = source.size();
  if (fileSize < kEndSize) return fail(OpenStatus::notZip, "too short for a ZIP archive");

  // The end record sits in the last 64 KiB + 22 bytes (its comment is at most 65535 bytes).
  std::size_t tailSize = static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, 0xFFFF + kEndSize + kLocatorSize));
  std::uint64_t tailStart = fileSize - tailSize;
  std::vector<std::uint8_t> tail(tailSize);
  if (!readExact(source, tailStart, tail.data(), tailSize)) return fail(OpenStatus::readFailed, "cannot read the archive");
  Bytes t{tail.data(), tail.size()};
  std::optional<std::size_t> endAt, looseEndAt;
  // Runs backwards from the last position with room for a whole end record. A record whose comment
  // ends exactly at the end of the file wins at once, so a signature that merely occurs inside a
  // comment is normally passed over; otherwise the fitting record nearest the end is used.
  for (std::size_t i = tailSize - kEndSize + 1; i-- > 0;) {
    if (t.u32(i) != kSigEnd) continue;
    std::size_t commentLen = t.u16(i + 20);
    if (i + kEndSize + commentLen == tailSize) {
      endAt = i;
      break;
    }
    if (!looseEndAt && i + kEndSize + commentLen <= tailSize) looseEndAt = i;  // junk after the comment
  }
  if (!endAt) endAt = looseEndAt;
  if (!endAt) return fail(OpenStatus::notZip, "no end of central directory record");
  const std::size_t e = *endAt;
  const std::uint64_t endPos = tailStart + e;
  std::uint16_t disk = t.u16(e + 4), cdDisk = t.u16(e + 6);
  std::uint64_t countHere = t.u16(e + 8), count = t.u16(e + 10);
  std::uint64_t cdSize = t.u32(e + 12), cdOffset = t.u32(e + 16);
  comment_.assign(reinterpret_cast<const char*>(tail.data() + e + kEndSize), t.u16(e + 20));
  if (comment_.size() > tailSize - e - kEndSize) comment_.resize(tailSize - e - kEndSize);

  // ZIP64: a locator just before the end record points at the 64-bit end record.
  std::uint64_t directoryEnd = endPos;  // where the central directory should stop
  bool zip64 = false;
  if (endPos >= kLocatorSize) {
    std::uint8_t loc[kLocatorSize];
    if (readExact(source, endPos - kLocatorSize, loc, sizeof loc) && Bytes{loc, sizeof loc}.u32(0) == kSigLocator64) {
      Bytes l{loc, sizeof loc};
      std::uint64_t end64Pos = l.u64(8);
      std::uint64_t locatorPos = endPos - kLocatorSize;
      std::uint8_t rec[kEnd64Size];
      bool found = end64Pos + kEnd64Size <= locatorPos && readExact(source, end64Pos, rec, sizeof rec) &&
                   Bytes{rec, sizeof rec}.u32(0) == kSigEnd64;
      if (!found && locatorPos >= kEnd64Size) {
        // Bytes were put in front of the archive after it was written: the record sits
        // right before its locator.
        end64Pos = locatorPos - kEnd64Size;
        found = readExact(source, end64Pos, rec, sizeof rec) && Bytes{rec, sizeof rec}.u32(0) == kSigEnd64;
      }
      if (!found) return fail(OpenStatus::broken, "ZIP64 end record missing");
      Bytes r{rec, sizeof rec};
      zip64 = true;
      // Capped rather than truncated: disk number 0x10000 cut to 16 bits would become 0 and pass
      // as a single-disk archive.
      disk = static_cast<std::uint16_t>(std::min<std::uint32_t>(r.u32(16), 0xFFFF));
      cdDisk = static_cast<std::uint16_t>(std::min<std::uint32_t>(r.u32(20), 0xFFFF));
      countHere = r.u64(24);
      count = r.u64(32);
      cdSize = r.u64(40);
      cdOffset = r.u64(48);
      // The central directory now has to stop at the 64-bit end record, not at the classic one.
      directoryEnd = end64Pos;
    }
  }
  if (disk != 0 || cdDisk != 0 || countHere != count) {
    return fail(OpenStatus::unsupported, "archive split over several disks");
  }
  if (cdSize > directoryEnd) return fail(OpenStatus::broken, "central directory larger than the archive");
  // Where the directory really starts; a difference from the stored offset is a prefix
  // (a self-extracting program) that the writer did not account for.
  const std::uint64_t cdStart = directoryEnd - cdSize;
  if (cdOffset > cdStart) return fail(OpenStatus::broken, "central directory offset past its end");
  prefix_ = cdStart - cdOffset;
  cdOffset_ = cdStart;
  // Each entry takes at least 46 bytes, so this bounds the count by real data before reserve()
  // allocates for it.
  if (count > cdSize / kCentralSize) return fail(OpenStatus::broken, "entry count larger than the central directory");

  std::vector<std::uint8_t> cd(static_cast<std::size_t>(cdSize));
  if (cdSize && !readExact(source, cdStart, cd.data(), cd.size())) {
    return fail(OpenStatus::readFailed, "cannot read the central directory");
  }
  Bytes c{cd.data(), cd.size()};
  std::size_t at = 0;
  entries_.reserve(static_cast<std::size_t>(count));
  while (at < c.n && entries_.size() < count) {
    if (!c.has(at, kCentralSize) || c.u32(at) != kSigCentral) return fail(OpenStatus::broken, "bad central directory entry");
    Entry en;
    en.versionMadeBy = c.u16(at + 4);
    en.flags = c.u16(at + 8);
    // Both start out equal; an AES extra field below replaces only method, while storedMethod
    // stays as it was for the comparison with the local header.
    en.storedMethod = en.method = c.u16(at + 10);
    en.dosTime = c.u16(at + 12);
    en.dosDate = c.u16(at + 14);
    en.crc32 = c.u32(at + 16);
    std::uint32_t packed32 = c.u32(at + 20), size32 = c.u32(at + 24);
    std::size_t nameLen = c.u16(at + 28), extraLen = c.u16(at + 30), commentLen = c.u16(at + 32);
    std::uint32_t entryDisk = c.u16(at + 34);
    en.externalAttributes = c.u32(at + 38);
    std::uint32_t offset32 = c.u32(at + 42);
    if (!c.has(at + kCentralSize, nameLen + extraLen + commentLen)) return fail(OpenStatus::broken, "central directory entry cut off");
    const std::uint8_t* name = c.p + at + kCentralSize;
    Bytes extra{name + nameLen, extraLen};
    en.rawName.assign(reinterpret_cast<const char*>(name), nameLen);
    en.comment.assign(reinterpret_cast<const char*>(name + nameLen + extraLen), commentLen);
    at += kCentralSize + nameLen + extraLen + commentLen;

    Zip64Values v = applyZip64(extra, size32, packed32, offset32, true);
    en.size = v.size;
    en.packedSize = v.packed;
    en.localOffset = v.offset + prefix_;
    if (!v.ok) en.problem = "ZIP64 field too short";
    // 0xFFFF is the saturated 16-bit value rather than a real disk number, so it is let through.
    if (entryDisk != 0 && entryDisk != 0xFFFF) en.problem = "member on another disk";

    std::optional<std::string_view> unicodePath;
    forEachExtra(extra, [&](std::uint16_t id, Bytes body) {
      if (id == 0x7075 && !unicodePath) unicodePath = std::string_view(reinterpret_cast<const char*>(body.p), body.n);
      // The AES field is version (2 bytes), vendor (2), strength (1) and real method (2): 7 bytes
      // in all.
      if (id == 0x9901 && body.n >= 7) {
        en.aesVersion = body.u16(0);
        en.aesStrength = body.p[4];
        en.method = body.u16(5);
      }
    });
    en.name = decodeEntryName(en.rawName, en.flags, en.hostSystem(), unicodePath);
    readTimes(extra, en);

    if (en.flags & kFlagEncrypted) {
      if (en.flags & kFlagStrongEncryption) {
        en.encryption = Encryption::unsupported;
      } else if (en.storedMethod == kAesMarker) {
        en.encryption = (en.aesStrength >= 1 && en.aesStrength <= 3) ? Encryption::aes : Encryption::unsupported;
      } else {
        en.encryption = Encryption::zipCrypto;
      }
    } else if (en.storedMethod == kAesMarker) {
      en.problem = "AES method without encryption";
    }
    (void)zip64;
    entries_.push_back(std::move(en));
  }
  if (entries_.size() != count) return fail(OpenStatus::broken, "fewer central directory entries than recorded");
  // Other bytes may follow the last entry, but a further entry signature means that the recorded
  // count is too low.
  if (c.n - at >= 4 && c.u32(at) == kSigCentral) return fail(OpenStatus::broken, "more central directory entries than recorded");
  checkLocalHeaders(source);
  checkExtents();
  return OpenStatus::ok;
}

// Entries already marked keep their first problem and are skipped. The rest get dataOffset only
// once method, encryption, name and sizes agree.
void Archive::checkLocalHeaders(RandomSource& source) {
  std::vector<std::uint8_t> buf;
  for (Entry& en : entries_) {
    if (!en.problem.empty()) continue;
    std::uint8_t head[kLocalSize];
    if (en.localOffset > cdOffset_ || !readExact(source, en.localOffset, head, sizeof head)) {
      en.problem = "local header missing";
      continue;
    }
    Bytes h{head, sizeof head};
    if (h.u32(0) != kSigLocal) {
      en.problem = "local header missing";
      continue;
    }
    std::uint16_t flags = h.u16(6), method = h.u16(8);
    std::uint32_t crc = h.u32(14), packed32 = h.u32(18), size32 = h.u32(22);
    // The local extra block may differ in length from the central one, so the data position has to
    // come from these lengths.
    std::size_t nameLen = h.u16(26), extraLen = h.u16(28);
    buf.resize(nameLen + extraLen);
    if (!readExact(source, en.localOffset + kLocalSize, buf.data(), buf.size())) {
      en.problem = "local header cut off";
      continue;
    }
    if (method != en.storedMethod || (flags & kFlagEncrypted) != (en.flags & kFlagEncrypted)) {
      en.problem = "local header disagrees with the central directory (method or encryption)";
      continue;
    }
    if (nameLen != en.rawName.size() || (nameLen && std::memcmp(buf.data(), en.rawName.data(), nameLen) != 0)) {
      en.problem = "local header disagrees with the central directory (name)";
      continue;
    }
    // With a data descriptor the writer did not know the CRC and sizes yet and put them after the
    // data, so the local fields are not compared.
    if (!(flags & kFlagDataDescriptor)) {
      Zip64Values v = applyZip64(Bytes{buf.data() + nameLen, extraLen}, size32, packed32, 0, false);
      // Masked local headers (central directory encryption) zero the fields; that is
      // rejected earlier as unsupported.
      if (crc != en.crc32 || v.size != en.size || v.packed != en.packedSize) {
        en.problem = "local header disagrees with the central directory (sizes or CRC)";
        continue;
      }
    }
    en.dataOffset = en.localOffset + kLocalSize + nameLen + extraLen;
    // dataOffset is compared first so that the subtraction cannot go below zero; adding packedSize
    // to it instead could overflow.
    if (en.dataOffset > cdOffset_ || en.packedSize > cdOffset_ - en.dataOffset) {
      en.problem = "member data runs past the central directory";
    }
  }
}

// Members must not share bytes: overlapping members let a small archive expand to any size
// (the non-recursive zip bomb). Sorted by position, each must start after the previous ends.
void Archive::checkExtents() {
  std::vector<Entry*> sorted;
  for (Entry& en : entries_) {
    // Rejected members take no part, so their unreliable offsets cannot make a sound member look
    // overlapped.
    if (en.problem.empty()) sorted.push_back(&en);
  }
  // Stable, so of two entries with the same local offset the one listed first in the directory is
  // kept and the other rejected.
  std::stable_sort(sorted.begin(), sorted.end(), [](const Entry* a, const Entry* b) { return a->localOffset < b->localOffset; });
  std::uint64_t end = 0;
  for (Entry* en : sorted) {
    // If a member ends at 140, one starting at 90 is rejected and leaves `end` at 140, while one
    // starting at 140 passes: touching is not overlapping.
    if (en->localOffset < end) {
      en->problem = "member overlaps another member";
      continue;
    }
    end = en->dataOffset + en->packedSize;
  }
}

}  // namespace zip
