/*
 * Turns a format's facts about one member into the byte-packed classic record, and tells which
 * function numbers are on offer. Sizes are narrowed to 32 bits, and text goes through
 * copyToOutputBuffer, which cuts it to its field.
 */
#include "archivers/classic/individual_info.h"

#include <algorithm>
#include <cstring>

#include "archivers/classic/output_buffer.h"
#include "archivers/core/file_system.h"

namespace classic {

namespace {

// Saturates instead of wrapping: 0x100000001 becomes 0xFFFFFFFF, where a bare cast would give 1.
std::uint32_t capped(std::uint64_t n) { return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(n); }

}  // namespace

bool offersFunction(int function) {
  switch (function) {
    case kIsArc:
    case kIsArcGetVersion:
    case kIsArcGetRunning:
    case kIsArcCheckArchive:
    case kIsArcGetFileCount:
    case kIsArcQueryFunctionList:
    case kIsArcOpenArchive:
    case kIsArcCloseArchive:
    case kIsArcFindFirst:
    case kIsArcFindNext:
      return true;
    default:
      return false;
  }
}

std::string attributeText(std::uint32_t a) {
  std::string s = "-----";
  if (a & archivers::kAttrDirectory) s[0] = 'd';
  if (a & archivers::kAttrArchive) s[1] = 'a';
  if (a & archivers::kAttrHidden) s[2] = 'h';
  if (a & archivers::kAttrSystem) s[3] = 's';
  if (a & archivers::kAttrReadOnly) s[4] = 'r';
  return s;
}

void fillIndividualInfo(const MemberFacts& m, INDIVIDUALINFO& info) {
  // uFlag and dummy1 get their zeros only here.
  std::memset(&info, 0, sizeof info);
  info.dwOriginalSize = capped(m.originalSize);
  info.dwCompressedSize = capped(m.packedSize);
  info.dwCRC = m.crc;
  info.uOSType = m.osType;
  // Rounds to the nearest per mille: 2 bytes from 3 give (2000 + 1) / 3 = 667. A member that grew
  // stays at 1000, and an empty one avoids the division by zero.
  info.wRatio = m.originalSize ? static_cast<std::uint16_t>(std::min<std::uint64_t>(
                                     1000, (m.packedSize * 1000 + m.originalSize / 2) / m.originalSize))
                               : 0;
  info.wDate = static_cast<std::uint16_t>(m.dosDateTime >> 16);
  info.wTime = static_cast<std::uint16_t>(m.dosDateTime);
  copyToOutputBuffer(m.name, info.szFileName, sizeof info.szFileName);
  // Five letters, 'e' and the NUL take 7 of the 8 bytes.
  copyToOutputBuffer(attributeText(m.attributes) + (m.encrypted ? "e" : ""), info.szAttribute,
                     sizeof info.szAttribute);
  copyToOutputBuffer(m.mode, info.szMode, sizeof info.szMode);
}

}  // namespace classic
