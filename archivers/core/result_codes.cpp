/*
 * Turns a numeric result code into a short English text by walking a constant table from the top
 * until a row matches. A code without a row is not an error here: isWarning() sorts it into one of
 * two general words, so the caller gets a text for whatever number it passes. The table is fixed
 * at compile time and nothing is written afterwards, so calls share no changing state and need no
 * set-up or order.
 */
#include "archivers/core/result_codes.h"

namespace archivers {

namespace {

// One row of the table. Rows are filled by position, code first and text second, so the order of
// these two fields must stay as the rows have it.
struct CodeText {
  std::int32_t code;
  // Points to a string literal, which lives as long as the program; the row owns nothing.
  const char *text;
};

// A table rather than a switch: the self-extracting stub carries this code, and
// a switch this long compiles to a jump table of offsets, regular data in which
// a peer that scans the whole image for an archive once took a run of bytes for
// a member header.
constexpr CodeText kCodeTexts[] = {
    {kOk, "ok"},
    {kErrorDiskSpace, "not enough disk space"},
    {kErrorReadOnly, "file is read-only"},
    {kErrorUserSkip, "skipped by the user"},
    {kErrorUnknownType, "unknown entry type"},
    {kErrorMethod, "unsupported method"},
    {kErrorPasswordFile, "wrong password"},
    {kErrorVersion, "unsupported version"},
    {kErrorFileCrc, "CRC error"},
    {kErrorFileOpen, "cannot open file"},
    {kErrorMoreFresh, "a newer file exists"},
    {kErrorNotExist, "file does not exist"},
    {kErrorAlreadyExist, "file already exists"},
    {kErrorTooManyFiles, "too many files"},
    {kErrorMakeDirectory, "cannot create folder"},
    {kErrorCannotWrite, "write error"},
    {kErrorHuffmanCode, "broken Huffman code"},
    {kErrorCommentHeader, "broken comment header"},
    {kErrorHeaderCrc, "header checksum error"},
    {kErrorHeaderBroken, "broken header"},
    {kErrorArcFileOpen, "cannot open archive"},
    {kErrorNotArcFile, "not an archive"},
    {kErrorCannotRead, "read error"},
    {kErrorFileStyle, "unknown file format"},
    {kErrorCommandName, "bad command or switch"},
    {kErrorMoreHeapMemory, "too little memory left"},
    {kErrorEnoughMemory, "out of memory"},
    {kErrorAlreadyRunning, "already running"},
    {kErrorUserCancel, "cancelled by the user"},
    {kErrorHarcIsNotOpened, "archive handle not open"},
    {kErrorNotSearchMode, "not in search mode"},
    {kErrorNotSupport, "not supported"},
    {kErrorTimeStamp, "bad time stamp"},
    {kErrorTmpOpen, "cannot create a temporary file"},
    {kErrorLongFileName, "name too long"},
    {kErrorArcReadOnly, "archive is read-only"},
    {kErrorSameNameFile, "a file of the same name is in the way"},
    {kErrorNotFindArcFile, "archive not found"},
    {kErrorResponseRead, "cannot read the list file"},
    {kErrorNotFileName, "no file name given"},
    {kErrorTmpCopy, "cannot copy a temporary file"},
    {kErrorEof, "end of file"},
    {kErrorAddToLarc, "cannot add to this archive"},
    {kErrorTmpBackSpace, "temporary file too large"},
    {kErrorSharing, "file is in use"},
    {kErrorNotFindFile, "file not found"},
    {kErrorLogFile, "cannot write the log file"},
    {kErrorNoDevice, "no such device"},
    {kErrorGetAttributes, "cannot read attributes"},
    {kErrorSetAttributes, "cannot set attributes"},
    {kErrorGetInformation, "cannot read file information"},
    {kErrorGetPoint, "cannot read the file position"},
    {kErrorSetPoint, "cannot seek"},
    {kErrorConvertTime, "cannot convert the time"},
    {kErrorGetTime, "cannot read the time"},
    {kErrorSetTime, "cannot set the time"},
    {kErrorCloseFile, "cannot close the file"},
    {kErrorHeapMemory, "memory corrupted"},
    {kErrorHandle, "bad handle"},
    {kErrorTimeStampRange, "time stamp out of range"},
    {kErrorMakeArchive, "cannot create the archive"},
    {kErrorNotConfirmName, "name not confirmed"},
    {kErrorUnexpectedEof, "unexpected end of archive"},
    {kErrorInvalidEndMark, "bad end mark"},
    {kErrorInvolvedLzh, "an archive inside the archive"},
    {kErrorNoEndMark, "no end mark"},
    {kErrorHdrInvalidSize, "invalid header size"},
    {kErrorUnknownLevel, "unknown header level"},
    {kErrorBrokenData, "broken data"},
    {kErrorInvalidPath, "unsafe or invalid path"},
    {kErrorTooBig, "entry too big"},
    {kErrorExecutableFile, "executable file"},
    {kErrorInvalidValue, "invalid value"},
    {kErrorHdrExploit, "header made to attack"},
    {kErrorHdrNoCrc, "header without CRC"},
    {kErrorHdrNoName, "header without name"},
};

} // namespace

// Does not return null, and the text must not be freed or changed by the caller. For kErrorEof the
// walk ends at its row and gives "end of file".
const char *resultCodeText(std::int32_t code) {
  // Rows may stand in any order, as the walk compares each in turn; if a code had two rows, the
  // first would win.
  for (const CodeText &c : kCodeTexts)
    if (c.code == code)
      return c.text;
  // A new code that gets no row ends up here without any notice from the compiler, so its text has
  // to be added to the table by hand. kOk has a row of its own and so does not reach this choice
  // between warning and error.
  return isWarning(code) ? "warning" : "error"; // not a code of this API
}

} // namespace archivers
