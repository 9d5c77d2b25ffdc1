#include "archivers/core/result_codes.h"

namespace archivers {

const char* resultCodeText(std::int32_t code) {
  switch (code) {
    case kOk: return "ok";
    case kErrorDiskSpace: return "not enough disk space";
    case kErrorReadOnly: return "file is read-only";
    case kErrorUserSkip: return "skipped by the user";
    case kErrorUnknownType: return "unknown entry type";
    case kErrorMethod: return "unsupported method";
    case kErrorPasswordFile: return "wrong password";
    case kErrorVersion: return "unsupported version";
    case kErrorFileCrc: return "CRC error";
    case kErrorFileOpen: return "cannot open file";
    case kErrorMoreFresh: return "a newer file exists";
    case kErrorNotExist: return "file does not exist";
    case kErrorAlreadyExist: return "file already exists";
    case kErrorTooManyFiles: return "too many files";
    case kErrorMakeDirectory: return "cannot create folder";
    case kErrorCannotWrite: return "write error";
    case kErrorHuffmanCode: return "broken Huffman code";
    case kErrorCommentHeader: return "broken comment header";
    case kErrorHeaderCrc: return "header checksum error";
    case kErrorHeaderBroken: return "broken header";
    case kErrorArcFileOpen: return "cannot open archive";
    case kErrorNotArcFile: return "not an archive";
    case kErrorCannotRead: return "read error";
    case kErrorFileStyle: return "unknown file format";
    case kErrorCommandName: return "bad command or switch";
    case kErrorMoreHeapMemory: return "too little memory left";
    case kErrorEnoughMemory: return "out of memory";
    case kErrorAlreadyRunning: return "already running";
    case kErrorUserCancel: return "cancelled by the user";
    case kErrorHarcIsNotOpened: return "archive handle not open";
    case kErrorNotSearchMode: return "not in search mode";
    case kErrorNotSupport: return "not supported";
    case kErrorTimeStamp: return "bad time stamp";
    case kErrorTmpOpen: return "cannot create a temporary file";
    case kErrorLongFileName: return "name too long";
    case kErrorArcReadOnly: return "archive is read-only";
    case kErrorSameNameFile: return "a file of the same name is in the way";
    case kErrorNotFindArcFile: return "archive not found";
    case kErrorResponseRead: return "cannot read the list file";
    case kErrorNotFileName: return "no file name given";
    case kErrorTmpCopy: return "cannot copy a temporary file";
    case kErrorEof: return "end of file";
    case kErrorAddToLarc: return "cannot add to this archive";
    case kErrorTmpBackSpace: return "temporary file too large";
    case kErrorSharing: return "file is in use";
    case kErrorNotFindFile: return "file not found";
    case kErrorLogFile: return "cannot write the log file";
    case kErrorNoDevice: return "no such device";
    case kErrorGetAttributes: return "cannot read attributes";
    case kErrorSetAttributes: return "cannot set attributes";
    case kErrorGetInformation: return "cannot read file information";
    case kErrorGetPoint: return "cannot read the file position";
    case kErrorSetPoint: return "cannot seek";
    case kErrorConvertTime: return "cannot convert the time";
    case kErrorGetTime: return "cannot read the time";
    case kErrorSetTime: return "cannot set the time";
    case kErrorCloseFile: return "cannot close the file";
    case kErrorHeapMemory: return "memory corrupted";
    case kErrorHandle: return "bad handle";
    case kErrorTimeStampRange: return "time stamp out of range";
    case kErrorMakeArchive: return "cannot create the archive";
    case kErrorNotConfirmName: return "name not confirmed";
    case kErrorUnexpectedEof: return "unexpected end of archive";
    case kErrorInvalidEndMark: return "bad end mark";
    case kErrorInvolvedLzh: return "an archive inside the archive";
    case kErrorNoEndMark: return "no end mark";
    case kErrorHdrInvalidSize: return "invalid header size";
    case kErrorUnknownLevel: return "unknown header level";
    case kErrorBrokenData: return "broken data";
    case kErrorInvalidPath: return "unsafe or invalid path";
    case kErrorTooBig: return "entry too big";
    case kErrorExecutableFile: return "executable file";
    case kErrorInvalidValue: return "invalid value";
    case kErrorHdrExploit: return "header made to attack";
    case kErrorHdrNoCrc: return "header without CRC";
    case kErrorHdrNoName: return "header without name";
    default: return isWarning(code) ? "warning" : "error";  // not a code of this API
  }
}

}  // namespace archivers
