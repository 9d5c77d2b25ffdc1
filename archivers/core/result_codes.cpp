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
    case kErrorHeaderCrc: return "header checksum error";
    case kErrorHeaderBroken: return "broken header";
    case kErrorArcFileOpen: return "cannot open archive";
    case kErrorNotArcFile: return "not an archive";
    case kErrorCannotRead: return "read error";
    case kErrorCommandName: return "bad command or switch";
    case kErrorEnoughMemory: return "out of memory";
    case kErrorAlreadyRunning: return "already running";
    case kErrorUserCancel: return "cancelled by the user";
    case kErrorNotSupport: return "not supported";
    case kErrorNotFindArcFile: return "archive not found";
    case kErrorNotFindFile: return "file not found";
    case kErrorSharing: return "in use by another process";
    case kErrorUnexpectedEof: return "unexpected end of archive";
    case kErrorBrokenData: return "broken data";
    case kErrorInvalidPath: return "unsafe or invalid path";
    case kErrorTooBig: return "entry too big";
    case kErrorHdrInvalidSize: return "invalid header size";
    case kErrorUnknownLevel: return "unknown header level";
    default: return isWarning(code) ? "warning" : "error";
  }
}

}  // namespace archivers
