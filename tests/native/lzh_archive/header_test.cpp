/*
 * Checks the LZH header code in both directions: byte strings go into the parser, and the fields
 * it recovers are compared with what was put in. Headers of levels 0, 1 and 3 are assembled byte
 * by byte, so they test the reader alone, while level 2 headers come from lzh::writeLevel2Header
 * and test writer and reader together. The rejection tests start from good headers, then flip, cut
 * or overwrite bytes and look at the returned status. The last tests cover DOS time conversion;
 * one changes the process-wide TZ variable and has to put it back.
 */
#include "archivers/core/lzh/header.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// ソ, 表 and 能 in code page 932: each ends in 0x5C, the byte of '\'.
const std::string kSo = "\x83\x5C", kHyo = "\x95\x5C", kNou = "\x94\x5C";

// Appends the low 16 bits, low byte first: 0x1234 becomes 34 12. Higher bits are dropped, which
// lets put32 build on it.
void put16(Bytes& v, unsigned x) {
  v.push_back(x & 0xFF);
  v.push_back((x >> 8) & 0xFF);
}
void put32(Bytes& v, std::uint32_t x) {
  put16(v, x & 0xFFFF);
  put16(v, x >> 16);
}

// Level 0 and 1 headers built here by hand, as old writers lay them out.
Bytes level0(const std::string& name, std::uint32_t size, std::uint16_t crc) {
  // The first two bytes are placeholders for the size and checksum, which can only be filled in
  // once the rest is in place. The fixed fields put the packed size at offset 7, the level at 20
  // and the name length at 21; other tests patch these offsets directly.
  Bytes v = {0, 0, '-', 'l', 'h', '0', '-'};
  put32(v, size);
  put32(v, size);
  put32(v, 0x5A2C6000);
  v.push_back(0x20);
  v.push_back(0);
  v.push_back(static_cast<std::uint8_t>(name.size()));
  v.insert(v.end(), name.begin(), name.end());
  put16(v, crc);
  // The size byte leaves out itself and the checksum, so a one-letter name gives 25 bytes in all
  // and stores 23. The sum covers the same range, modulo 256.
  v[0] = static_cast<std::uint8_t>(v.size() - 2);
  unsigned sum = 0;
  for (std::size_t i = 2; i < v.size(); ++i) sum += v[i];
  v[1] = sum & 0xFF;
  return v;
}

// The header is built in two parts: the extended records go into ext first, because the base
// header needs their total length for its packed size and their first two bytes for its end.
Bytes level1(const std::string& file, const std::string& dirField, std::uint32_t size) {
  Bytes v = {0, 0, '-', 'l', 'h', '0', '-'};
  Bytes ext;
  if (!dirField.empty()) {
    // A record's size counts its type byte, its data and the two-byte size of the next record,
    // hence the 3. "d\xFF" gives 5.
    put16(ext, static_cast<unsigned>(dirField.size() + 3));
    ext.push_back(0x02);
    ext.insert(ext.end(), dirField.begin(), dirField.end());
  }
  put16(ext, 0);
  // The first size field belongs to the base header, so it isn't counted as extended data. With
  // "d\xFF", ext holds 7 bytes and 5 are added to the packed size.
  std::uint32_t extBytes = static_cast<std::uint32_t>(ext.size() - 2);
  put32(v, size + extBytes);  // level 1 counts its extended headers as data
  put32(v, size);
  put32(v, 0x5A2C6000);
  v.push_back(0x20);
  v.push_back(1);
  v.push_back(static_cast<std::uint8_t>(file.size()));
  v.insert(v.end(), file.begin(), file.end());
  put16(v, 0x1234);
  v.push_back('M');
  // The first extended size closes the base header.
  v.push_back(ext[0]);
  v.push_back(ext[1]);
  // Size and checksum are taken before the records are appended, so both cover the base header
  // only.
  v[0] = static_cast<std::uint8_t>(v.size() - 2);
  unsigned sum = 0;
  for (std::size_t i = 2; i < v.size(); ++i) sum += v[i];
  v[1] = sum & 0xFF;
  v.insert(v.end(), ext.begin() + 2, ext.end());
  return v;
}

lzh::HeaderStatus parse(const Bytes& b, lzh::MemberHeader& h) {
  std::size_t used = 0;
  lzh::HeaderStatus st = lzh::parseHeader(b.data(), b.size(), h, &used);
  if (st == lzh::HeaderStatus::ok) {
    // The samples hold a header with no member data after it, so a successful parse must consume
    // the whole buffer.
    EXPECT_EQ(used, b.size());
  }
  return st;
}

// Size is used for both packed and original size. The three times lie ten seconds apart (in 100 ns
// units), so a mix-up between them would show.
Bytes level2(const std::string& name, std::uint64_t size = 3, bool folder = false) {
  lzh::MemberHeader h;
  h.name = name;
  if (folder) {
    h.method = lzh::Method::lhd;
    std::memcpy(h.methodId, "-lhd-", 6);
  }
  h.packedSize = h.originalSize = size;
  h.crc16 = 0xBEEF;
  h.attributes = 0x21;
  h.windowsTimes.creation = 130000000000000000ULL;
  h.windowsTimes.lastWrite = 130000000100000000ULL;
  h.windowsTimes.lastAccess = 130000000200000000ULL;
  return lzh::writeLevel2Header(h);
}

struct NameCase {
  const char* label;
  int level;
  std::string stored;    // file name field (level 0: the whole path)
  std::string dirField;  // level 1/2 folder field, 0xFF-separated
  std::string expected;  // the path as read, '\'-separated
};

class JapaneseNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(JapaneseNames, TrailByte5CNeverSplitsAName) {
  const NameCase& c = GetParam();
  Bytes b;
  // Level 2 ignores stored and dirField: the writer gets the expected path and the parser must
  // give it back.
  if (c.level == 0) b = level0(c.stored, 0, 0);
  else if (c.level == 1) b = level1(c.stored, c.dirField, 0);
  else b = level2(c.expected, 0);
  lzh::MemberHeader h;
  ASSERT_EQ(parse(b, h), lzh::HeaderStatus::ok);
  EXPECT_EQ(h.level, c.level);
  EXPECT_EQ(h.name, c.expected);
  // At level 1 this shows that the parser takes the extended records off again: the
  // l1_folder_field case stores 9 as its packed size and must read back as 0.
  EXPECT_EQ(h.packedSize, 0u);
}

// The label becomes part of the test name, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Levels, JapaneseNames,
    ::testing::Values(
        NameCase{"l0_plain", 0, kSo + kHyo + kNou + ".txt", "", kSo + kHyo + kNou + ".txt"},
        NameCase{"l0_folders", 0, kSo + "\\" + kHyo + "\\" + kNou, "", kSo + "\\" + kHyo + "\\" + kNou},
        NameCase{"l0_unix_slash", 0, kHyo + "/" + kNou, "", kHyo + "\\" + kNou},
        NameCase{"l1_folder_field", 1, kNou + ".txt", kSo + "\xFF" + kHyo + "\xFF", kSo + "\\" + kHyo + "\\" + kNou + ".txt"},
        NameCase{"l1_no_folder", 1, kHyo, "", kHyo},
        NameCase{"l2_nested", 2, "", "", kSo + "\\" + kHyo + "\\" + kNou + kSo},
        NameCase{"l2_trailing_5c_file", 2, "", "", "a\\" + kHyo}),
    [](const ::testing::TestParamInfo<NameCase>& i) { return std::string(i.param.label); });

TEST(Level2Header, RoundTripsEveryField) {
  Bytes b = level2("dir\\" + kSo + "\\f.txt", 12345);
  lzh::MemberHeader h;
  ASSERT_EQ(parse(b, h), lzh::HeaderStatus::ok);
  EXPECT_EQ(h.level, 2);
  EXPECT_EQ(h.name, "dir\\" + kSo + "\\f.txt");
  EXPECT_EQ(h.packedSize, 12345u);
  EXPECT_EQ(h.originalSize, 12345u);
  EXPECT_EQ(h.crc16, 0xBEEF);
  EXPECT_EQ(h.attributes, 0x21u);
  // level2() sets neither the code page nor a header CRC, so these two values come from the
  // library.
  EXPECT_EQ(h.codePage, 932u);
  EXPECT_TRUE(h.hasHeaderCrc);
  EXPECT_EQ(h.windowsTimes.creation, 130000000000000000ULL);
  EXPECT_EQ(h.windowsTimes.lastWrite, 130000000100000000ULL);
  EXPECT_EQ(h.windowsTimes.lastAccess, 130000000200000000ULL);
  // The folder travels in its own field with 0xFF separators.
  std::string raw(b.begin(), b.end());
  // Only the real separators turn into 0xFF; the 0x5C inside the folder's two-byte character must
  // stay.
  EXPECT_NE(raw.find("dir\xFF" + kSo + "\xFF"), std::string::npos);
}

TEST(Level2Header, SizesPast4GiBUseThe64BitRecord) {
  // Cut to 32 bits this would read back as 1073741831, so a lost upper half can't go unnoticed.
  const std::uint64_t big = (5ULL << 30) + 7;
  Bytes b = level2("big.bin", big);
  lzh::MemberHeader h;
  ASSERT_EQ(parse(b, h), lzh::HeaderStatus::ok);
  EXPECT_EQ(h.originalSize, big);
  EXPECT_EQ(h.packedSize, big);
  // The same header forced wide keeps its size whatever the sizes turn out to be.
  lzh::MemberHeader small = h;
  // The copy keeps name and times, so any difference in length comes from the sizes alone.
  small.packedSize = small.originalSize = 10;
  EXPECT_EQ(lzh::writeLevel2Header(small, true).size(), b.size());
  EXPECT_LT(lzh::writeLevel2Header(small, false).size(), b.size());
}

TEST(Level2Header, FolderMemberAndPaddingAgainstAZeroFirstByte) {
  lzh::MemberHeader h;
  ASSERT_EQ(parse(level2("a\\" + kNou, 0, true), h), lzh::HeaderStatus::ok);
  EXPECT_TRUE(h.isDirectory());
  EXPECT_EQ(h.name, "a\\" + kNou);
  // Find a name length that would make the header 256 bytes long: it must not start with 0.
  for (std::size_t n = 150; n < 260; ++n) {
    Bytes b = level2(std::string(n, 'n'));
    ASSERT_NE(b[0], 0) << n;
    ASSERT_EQ(parse(b, h), lzh::HeaderStatus::ok) << n;
    EXPECT_EQ(h.name.size(), n);
  }
}

TEST(HeaderChecks, DamageAnywhereIsDetected) {
  const Bytes samples[] = {level0("file.txt", 5, 0x1111), level1(kHyo, "d\xFF", 5), level2("d\\" + kHyo, 5)};
  for (const Bytes& good : samples) {
    // Skip byte 0 (the size) and the checksum byte itself for levels 0/1.
    for (std::size_t i = 2; i < good.size(); ++i) {
      Bytes bad = good;
      // Flipping one bit moves a byte sum by 16 up or down, which can't vanish modulo 256.
      bad[i] ^= 0x10;
      lzh::MemberHeader h;
      std::size_t used = 0;
      lzh::HeaderStatus st = lzh::parseHeader(bad.data(), bad.size(), h, &used);
      // Level 1's extended records lie outside its checksum; they are still bounded.
      if (good[20] == 1 && i >= static_cast<std::size_t>(good[0]) + 2) continue;
      // Retyping the CRC record itself leaves a header without CRC, which is allowed.
      if (good[20] == 2 && i == 26) continue;
      EXPECT_NE(st, lzh::HeaderStatus::ok) << "level " << int(good[20]) << " byte " << i;
    }
  }
}

TEST(HeaderChecks, EveryTruncationIsReportedNotRead) {
  const Bytes samples[] = {level0("file.txt", 5, 1), level1("f", "dir\xFF", 5), level2("x\\y", 5)};
  for (const Bytes& good : samples) {
    for (std::size_t n = 1; n < good.size(); ++n) {
      // The copy holds just n bytes, so the parser must notice the end from the length it is
      // given. The stream reader has to report the same status.
      Bytes cut(good.begin(), good.begin() + n);
      lzh::MemberHeader h;
      std::size_t used = 0;
      EXPECT_EQ(lzh::parseHeader(cut.data(), cut.size(), h, &used), lzh::HeaderStatus::truncated)
          << "level " << int(good[20]) << " cut at " << n;
      base::MemoryReader in(cut);
      EXPECT_EQ(lzh::readHeader(in, h), lzh::HeaderStatus::truncated);
    }
  }
}

TEST(HeaderChecks, ImpossibleLengthsAreRejected) {
  lzh::MemberHeader h;
  // A level-2 extended record shorter than its own frame.
  Bytes b = level2("abc");
  // A record needs at least 3 bytes, two for the size and one for the type.
  b[24] = 2;
  b[25] = 0;
  EXPECT_NE(parse(b, h), lzh::HeaderStatus::ok);
  // A record running past the header's end.
  b = level2("abc");
  b[24] = 0xF0;
  EXPECT_NE(parse(b, h), lzh::HeaderStatus::ok);
  // Level 1 whose packed size is smaller than its own extended headers.
  b = level1("f", "dir\xFF", 0);
  // The folder record takes 7 bytes, so a packed size of 1 would leave a negative amount of data.
  b[7] = 1;
  // The checksum is made valid again so that the size check, not the checksum, has to reject the
  // header.
  unsigned sum = 0;
  for (std::size_t i = 2; i < static_cast<std::size_t>(b[0]) + 2; ++i) sum += b[i];
  b[1] = sum & 0xFF;
  EXPECT_EQ(parse(b, h), lzh::HeaderStatus::broken);
  // A stored member whose sizes disagree.
  b = level0("f", 5, 0);
  b[7] = 4;
  sum = 0;
  for (std::size_t i = 2; i < b.size(); ++i) sum += b[i];
  b[1] = sum & 0xFF;
  EXPECT_EQ(parse(b, h), lzh::HeaderStatus::broken);
  // Unknown level.
  b = level0("f", 0, 0);
  // The checksum is left stale here, so the level must be judged before the sum.
  b[20] = 9;
  EXPECT_EQ(parse(b, h), lzh::HeaderStatus::unknownLevel);
}

// Level 3 with UTF-16 names (0x44, 0x45), the Unix records and a link.
Bytes level3(const std::u16string& dir, const std::u16string& file, std::uint16_t mode) {
  Bytes v = {4, 0, '-', 'l', 'h', 'd', '-'};
  put32(v, 0);
  put32(v, 0);
  put32(v, 1700000000);
  v.push_back(0x20);
  v.push_back(3);
  put16(v, 0);
  v.push_back('U');
  put32(v, 0);  // total, below
  auto rec = [&v](std::uint8_t type, const Bytes& body) {
    // Sizes are four bytes wide at this level, so the frame adds 5: a two-byte mode record stores
    // 7.
    put32(v, static_cast<std::uint32_t>(body.size() + 5));
    v.push_back(type);
    v.insert(v.end(), body.begin(), body.end());
  };
  auto utf16 = [](const std::u16string& s) {
    Bytes b;
    for (char16_t c : s) put16(b, c);
    return b;
  };
  rec(0x44, utf16(file));
  rec(0x45, utf16(dir));
  Bytes m;
  put16(m, mode);
  rec(0x50, m);
  put32(v, 0);
  std::uint32_t total = static_cast<std::uint32_t>(v.size());
  // Only the low 16 bits of the total are patched in, so the header must stay below 65536 bytes.
  v[24] = total & 0xFF;
  v[25] = (total >> 8) & 0xFF;
  return v;
}

TEST(Level3Header, Utf16NamesBecomeCodePage932) {
  lzh::MemberHeader h;
  ASSERT_EQ(parse(level3(u"ソ\xFFFF表", u"能", 040755), h), lzh::HeaderStatus::ok);
  EXPECT_EQ(h.level, 3);
  EXPECT_TRUE(h.utf16Name);
  EXPECT_EQ(h.name, kSo + "\\" + kHyo + "\\" + kNou);
  EXPECT_TRUE(h.isDirectory());
  EXPECT_EQ(h.unixTime, 1700000000);
}

TEST(Level3Header, LinksAreRecognisedByModeAndBar) {
  lzh::MemberHeader h;
  // The method id is the same as for a folder, so the mode has to tell the two apart.
  ASSERT_EQ(parse(level3(u"", u"link|/etc/passwd", 0120777), h), lzh::HeaderStatus::ok);
  EXPECT_TRUE(h.isSymlink());
  EXPECT_FALSE(h.isDirectory());
  EXPECT_EQ(h.name, "link");
  EXPECT_EQ(h.linkTarget, "/etc/passwd");
}

// Level-0/1 stamps are local time: read in Tokyo, noon is 03:00 UTC.
TEST(DosTime, LevelZeroStampsAreLocalTime) {
  // The value is copied because setenv may invalidate the pointer from getenv, and hadTz keeps an
  // unset variable distinct from an empty one.
  std::string saved = std::getenv("TZ") ? std::getenv("TZ") : "";
  bool hadTz = std::getenv("TZ") != nullptr;
  // POSIX counts offsets westwards, so -9 means nine hours ahead of UTC.
  setenv("TZ", "JST-9", 1);
  tzset();
  std::uint32_t noon = (((2024u - 1980) << 9 | 5 << 5 | 20) << 16) | (12u << 11);
  lzh::MemberHeader h;
  h.dosTime = noon;
  std::uint64_t ft = h.lastWriteTime();
  // EXPECT rather than ASSERT lets the test run on to the restore below.
  EXPECT_EQ(archivers::unixFromFileTime(ft), 1716174000);  // 2024-05-20 03:00:00 UTC
  EXPECT_EQ(lzh::localDosTimeFromFileTime(ft), noon);
  if (hadTz) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

TEST(DosTime, ConvertsBothWays) {
  // DOS time counts in steps of two seconds; the even 20 seconds let the round trip come back
  // exact.
  std::uint64_t ft = archivers::fileTimeFromUnix(1700000000);  // 2023-11-14 22:13:20
  std::uint32_t dos = lzh::dosTimeFromFileTime(ft);
  EXPECT_EQ(dos >> 16, ((2023u - 1980) << 9) | (11 << 5) | 14);
  EXPECT_EQ(lzh::fileTimeFromDosTime(dos), ft);
}

}  // namespace
