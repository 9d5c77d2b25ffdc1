#pragma once
// The classic archiver libraries' record of one member, as FindFirst/FindNext fill it, and
// the numbers programs pass with it. Byte-packed, 558 bytes, so that programs built against
// the classic declarations (with or without padding) read it right.
#include <cstdint>
#include <string>

namespace classic {

// Longest member name the record holds.
constexpr int kFileNameMax = 512;

#pragma pack(push, 1)
struct INDIVIDUALINFO {
  std::uint32_t dwOriginalSize;    // capped at 0xFFFFFFFF for larger members
  std::uint32_t dwCompressedSize;
  std::uint32_t dwCRC;
  std::uint32_t uFlag;             // result of the last operation on the member: 0
  std::uint32_t uOSType;           // 0 MS-DOS, 2 Unix, 4 Macintosh, 5 OS/2, 18 Windows NT, 19 Windows 95, 10 other
  std::uint16_t wRatio;            // packed / original in per mille
  std::uint16_t wDate;             // MS-DOS date and time of the last write
  std::uint16_t wTime;
  char szFileName[kFileNameMax + 1];  // code page 932, '\' between folders, a folder ends in '\'
  char dummy1[3];
  char szAttribute[8];             // "dahsr" letters or '-' (see attributeText), 'e' after them when encrypted
  char szMode[8];                  // the method's name
};
#pragma pack(pop)
static_assert(sizeof(INDIVIDUALINFO) == 558, "the classic record is 558 bytes");

// CheckArchive modes: the low two bits; higher bits are options.
enum CheckMode : int { kCheckRapid = 0, kCheckBasic = 1, kCheckFullCrc = 2 };

// The function numbers of QueryFunctionList that both libraries offer.
enum FunctionNumber : int {
  kIsArc = 0,
  kIsArcGetVersion = 1,
  kIsArcGetRunning = 8,
  kIsArcCheckArchive = 16,
  kIsArcGetFileCount = 18,
  kIsArcQueryFunctionList = 19,
  kIsArcOpenArchive = 23,
  kIsArcCloseArchive = 24,
  kIsArcFindFirst = 25,
  kIsArcFindNext = 26,
};

bool offersFunction(int function);

// What a format knows of a member, in the record's terms.
struct MemberFacts {
  std::uint64_t originalSize = 0;
  std::uint64_t packedSize = 0;
  std::uint32_t crc = 0;
  std::uint32_t osType = 10;
  std::uint32_t dosDateTime = 0;  // date in the high half
  std::string name;               // code page 932; a folder's ends in '\'
  std::uint32_t attributes = 0;   // MS-DOS bits, the folder bit included
  bool encrypted = false;
  std::string mode;
};

void fillIndividualInfo(const MemberFacts& facts, INDIVIDUALINFO& info);

// The attribute letters of the record and the listings: folder, archive, hidden, system,
// read-only, in this order, '-' for a clear bit.
std::string attributeText(std::uint32_t attributes);

}  // namespace classic
