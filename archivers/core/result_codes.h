#pragma once
// Result codes of the classic archiver library API, with the values that the programs
// written for it expect. 0 is success; 0x8005-0x8011 are warnings (the operation went on),
// 0x8012 and up are errors.
#include <cstdint>

namespace archivers {

enum ResultCode : std::int32_t {
  kOk = 0,
  // Warnings
  kErrorDiskSpace = 0x8005,
  kErrorReadOnly = 0x8006,
  kErrorUserSkip = 0x8007,
  kErrorUnknownType = 0x8008,
  kErrorMethod = 0x8009,
  kErrorPasswordFile = 0x800A,
  kErrorVersion = 0x800B,
  kErrorFileCrc = 0x800C,
  kErrorFileOpen = 0x800D,
  kErrorMoreFresh = 0x800E,
  kErrorNotExist = 0x800F,
  kErrorAlreadyExist = 0x8010,
  kErrorTooManyFiles = 0x8011,
  // Errors
  kErrorMakeDirectory = 0x8012,
  kErrorCannotWrite = 0x8013,
  kErrorHuffmanCode = 0x8014,
  kErrorCommentHeader = 0x8015,
  kErrorHeaderCrc = 0x8016,
  kErrorHeaderBroken = 0x8017,
  kErrorArcFileOpen = 0x8018,
  kErrorNotArcFile = 0x8019,
  kErrorCannotRead = 0x801A,
  kErrorFileStyle = 0x801B,
  kErrorCommandName = 0x801C,
  kErrorMoreHeapMemory = 0x801D,
  kErrorEnoughMemory = 0x801E,
  kErrorAlreadyRunning = 0x801F,
  kErrorUserCancel = 0x8020,
  kErrorHarcIsNotOpened = 0x8021,
  kErrorNotSearchMode = 0x8022,
  kErrorNotSupport = 0x8023,
  kErrorTimeStamp = 0x8024,
  kErrorTmpOpen = 0x8025,
  kErrorLongFileName = 0x8026,
  kErrorArcReadOnly = 0x8027,
  kErrorSameNameFile = 0x8028,
  kErrorNotFindArcFile = 0x8029,
  kErrorResponseRead = 0x802A,
  kErrorNotFileName = 0x802B,
  kErrorTmpCopy = 0x802C,
  kErrorEof = 0x802D,
  kErrorAddToLarc = 0x802E,
  kErrorTmpBackSpace = 0x802F,
  kErrorSharing = 0x8030,
  kErrorNotFindFile = 0x8031,
  kErrorLogFile = 0x8032,
  kErrorNoDevice = 0x8033,
  kErrorGetAttributes = 0x8034,
  kErrorSetAttributes = 0x8035,
  kErrorGetInformation = 0x8036,
  kErrorGetPoint = 0x8037,
  kErrorSetPoint = 0x8038,
  kErrorConvertTime = 0x8039,
  kErrorGetTime = 0x803A,
  kErrorSetTime = 0x803B,
  kErrorCloseFile = 0x803C,
  kErrorHeapMemory = 0x803D,
  kErrorHandle = 0x803E,
  kErrorTimeStampRange = 0x803F,
  kErrorMakeArchive = 0x8040,
  kErrorNotConfirmName = 0x8041,
  kErrorUnexpectedEof = 0x8042,
  kErrorInvalidEndMark = 0x8043,
  kErrorInvolvedLzh = 0x8044,
  kErrorNoEndMark = 0x8045,
  kErrorHdrInvalidSize = 0x8046,
  kErrorUnknownLevel = 0x8047,
  kErrorBrokenData = 0x8048,
  kErrorInvalidPath = 0x8049,
  kErrorTooBig = 0x804A,
  kErrorExecutableFile = 0x804B,
  kErrorInvalidValue = 0x804C,
  kErrorHdrExploit = 0x804D,
  kErrorHdrNoCrc = 0x804E,
  kErrorHdrNoName = 0x804F,
};

constexpr bool isWarning(std::int32_t code) { return code >= 0x8000 && code < kErrorMakeDirectory; }
constexpr bool isError(std::int32_t code) { return code >= kErrorMakeDirectory; }

// Of the code kept so far and one just met, the one an operation reports: an error beats a
// warning, a warning beats success, and between two of a kind the first stays.
constexpr std::int32_t moreSevere(std::int32_t kept, std::int32_t met) {
  if (met == kOk || kept == met) return kept;
  if (kept == kOk || (isWarning(kept) && isError(met))) return met;
  return kept;
}

// A short English text for every code, for logs ("CRC error", "not an archive" ...).
const char* resultCodeText(std::int32_t code);

}  // namespace archivers
