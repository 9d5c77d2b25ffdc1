#pragma once
// The classic archiver libraries' record of one member, as FindFirst/FindNext fill it.
// Byte-packed, 558 bytes, so programs built against the classic headers read it right.
#include <cstdint>

namespace unzip32 {

constexpr int kFileNameMax = 512;

#pragma pack(push, 1)
struct INDIVIDUALINFO {
  std::uint32_t dwOriginalSize;    // capped at 0xFFFFFFFF for larger members
  std::uint32_t dwCompressedSize;
  std::uint32_t dwCRC;
  std::uint32_t uFlag;             // result of the last operation on the member: 0
  std::uint32_t uOSType;           // the classic OS numbers: 0 MS-DOS, 2 UNIX, 18 Windows NT ...
  std::uint16_t wRatio;            // packed / original in tenths of a percent
  std::uint16_t wDate;             // DOS date and time
  std::uint16_t wTime;
  char szFileName[kFileNameMax + 1];  // code page 932, '\' between folders
  char dummy1[3];
  char szAttribute[8];             // "dahsr" style, '-' for a clear bit
  char szMode[8];                  // the method's name
};
#pragma pack(pop)
static_assert(sizeof(INDIVIDUALINFO) == 558, "the classic record is 558 bytes");

// The classic function numbers of QueryFunctionList.
enum FunctionNumber {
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

}  // namespace unzip32
