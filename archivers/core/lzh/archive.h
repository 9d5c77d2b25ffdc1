#pragma once
// LZH archives: reading the member list (also behind an executable stub), decoding members,
// and the operations a library command needs: list, test, extract, add (append, update,
// freshen), delete. Files go through the archivers::FileSystem seam; names inside the
// archive are code page 932, paths given to the file system are UTF-8.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archivers/core/file_system.h"
#include "archivers/core/lzh/codec.h"
#include "archivers/core/lzh/header.h"
#include "archivers/core/operation_callbacks.h"

namespace lzh {

struct Member {
  MemberHeader header;
  std::uint64_t offset = 0;      // the header's first byte
  std::uint64_t dataOffset = 0;  // the member data's first byte
  std::uint64_t end() const { return dataOffset + header.packedSize; }
};

// The archive layer reads, writes and copies in pieces of this size, and reports progress as
// often; the shapes below may set it smaller.
constexpr std::size_t kBufferSize = 64 * 1024;

// Where reading changes shape. Only tests and fuzzing set them small, to reach every shape with
// small archives.
struct ReadShape {
  std::size_t readAhead = 256 * 1024;  // small members that follow each other come in reads of this much
  std::uint64_t smallMember = 1 << 20;  // smaller members are tested in batches on the threads
  std::uint64_t parallelSize = kParallelDecodeSize;  // from this packed size a member is decoded on several threads
  std::size_t chunkSize = 0;  // packed bytes of each of its chunks; 0 chooses
  std::size_t bufferSize = kBufferSize;  // extracted files are written (and progress reported) in pieces of this much
};

// Reads an archive's headers and decodes its members. All offsets are in the file.
class ArchiveReader {
 public:
  explicit ArchiveReader(archivers::File& file) : file_(file) {}

  // Finds the first header (at 0, or the first valid one after an executable image) and
  // reads every header up to the end mark. Returns kOk, kErrorNotArcFile, kErrorHeaderCrc,
  // kErrorHeaderBroken, kErrorUnknownLevel, kErrorUnexpectedEof or kErrorCannotRead;
  // on an error, members() still holds the members read before the fault.
  std::int32_t open();

  const std::vector<Member>& members() const { return members_; }
  // Bytes before the first header (an executable stub); 0 for a plain archive.
  std::uint64_t archiveStart() const { return start_; }
  // Where the next member would go: the end mark, or the end of the last member.
  std::uint64_t endOffset() const { return end_; }

  // Decodes a member's data into `out`, checking its CRC. `callbacks` (optional) gets
  // progress and may cancel. Returns kOk, kErrorFileCrc, kErrorBrokenData, kErrorMethod,
  // kErrorCannotRead, kErrorCannotWrite or kErrorUserCancel. Members decoded one after
  // another share the decoder's memory and large reads of the file, which must not change
  // meanwhile (open() forgets what was read).
  std::int32_t decodeMember(const Member& member, base::ByteWriter& out,
                            archivers::OperationCallbacks* callbacks = nullptr);
  // Threads for one long member (0: as many as the machine has, up to 8; 1: this one only).
  void setThreads(unsigned threads) { threads_ = threads; }
  void setShape(const ReadShape& shape) { shape_ = shape; }
  // A caller's decoder memory and threads for long members, kept across archives (null: the
  // reader's own, made when first needed).
  void setDecoderState(DecoderState* state) { sharedDecoder_ = state; }
  void setLongMemberPool(archivers::WorkerPool* pool) { sharedPool_ = pool; }

  // Member data read ahead: [start, start + length) of the file.
  struct ReadAhead {
    std::vector<std::uint8_t> bytes;
    std::uint64_t start = 0;
    std::size_t length = 0;
  };

 private:
  bool locateStart(std::uint64_t fileSize);
  archivers::File& file_;
  std::vector<Member> members_;
  std::uint64_t start_ = 0;
  std::uint64_t end_ = 0;
  DecoderState decoder_;
  ReadAhead readAhead_;
  unsigned threads_ = 0;
  ReadShape shape_;
  std::unique_ptr<archivers::WorkerPool> pool_;  // started by the first long member
  DecoderState* sharedDecoder_ = nullptr;
  archivers::WorkerPool* sharedPool_ = nullptr;
};

// What a new member is made of. `name` is code page 932 with '\' between folders.
struct NewMember {
  std::string name;
  bool isDirectory = false;
  std::uint32_t attributes = archivers::kAttrArchive;
  archivers::FileTimes times;
};

struct WriteOptions {
  // lh5 at Effort::fast is what every reader takes; lh7 at Effort::maximum packs tightest.
  Method method = Method::lh5;
  Effort effort = Effort::fast;
  // Threads that pack (0: as many as the machine has, up to 8). Small files are packed on
  // them ahead of their turn, long ones in pieces; the archive's bytes do not depend on it.
  unsigned threads = 0;
  // Where packing changes shape. Only tests and fuzzing set them small, to reach every shape
  // with small files: files up to `packAheadSize` are packed ahead, and pieces hold `segment`
  // new bytes (EncodeOptions::segment), and files up to `carefulBelow` are parsed by their
  // costs at Effort::fast (EncodeOptions::carefulBelow). Sources are read, members written
  // and kept members copied in pieces of `bufferSize`.
  std::uint64_t packAheadSize = 256 * 1024;
  std::size_t segment = 0;
  std::uint64_t carefulBelow = kCarefulBelow;
  std::size_t bufferSize = kBufferSize;
  // Threads lent by a caller that adds many times, for packing ahead and for pieces (null:
  // started per run and per member); `threads` still says whether they are used.
  archivers::WorkerPool* pool = nullptr;
};

// Appends one member at offset `at` of `archive` (which must be the end of the data the
// caller keeps) with an end mark behind it, and leaves the file positioned after the member;
// `source` is null for a folder. Until the member is whole an end mark stands at `at`, so a
// process stopped meanwhile leaves the archive as it was. A member that does not shrink is
// stored as -lh0-. On any failure or cancel the archive ends with that end mark again.
// Returns kOk, kErrorCannotRead, kErrorCannotWrite, kErrorDiskSpace, kErrorUserCancel or
// kErrorTooBig; *written describes the member on success.
std::int32_t writeMember(archivers::File& archive, std::uint64_t at, const NewMember& member,
                         archivers::File* source, const WriteOptions& options,
                         archivers::OperationCallbacks& callbacks, Member* written = nullptr);

// Lists the members of an archive (kOk or the error of ArchiveReader::open).
std::int32_t listArchive(archivers::FileSystem& fs, const std::string& archivePath,
                         std::vector<Member>& members);

using MemberFilter = std::function<bool(const MemberHeader&)>;

struct ExtractOptions {
  std::string destination;  // folder (UTF-8) that receives the members; created when missing
  bool withPaths = true;    // false: every file lands in the destination itself
  MemberFilter select;      // null: every member
  bool testOnly = false;    // decode and check CRCs, write nothing
  // Testing decodes small members on this many threads (0: as many as the machine has, up
  // to 4; 1: the calling thread only), and one long member is decoded on as many (up to 8).
  // Results and callbacks come in archive order anyway.
  unsigned threads = 0;
  // Local MS-DOS stamp (levels 0 and 1) -> FILETIME; null: the system's time zone.
  std::uint64_t (*fromDosTime)(std::uint32_t) = nullptr;
  ReadShape shape;
  // Kept by a caller that reads many archives: the calling thread's decoder memory and the
  // threads for long members (null: made per archive when first needed).
  DecoderState* decoder = nullptr;
  archivers::WorkerPool* longMemberPool = nullptr;
};

struct ExtractReport {
  std::size_t extracted = 0;  // files written (or tested)
  std::size_t skippedExisting = 0;
  std::vector<std::string> rejected;  // "name: reason" of entries refused for their name or kind
  std::vector<std::string> failed;    // "name: reason" of members that did not decode
};

// Extracts (or tests) the selected members. Each name passes sanitizeEntryName first; a
// rejected one is logged and skipped and the rest goes on. A file is written under a
// temporary name and renamed into place only when it decoded and its CRC matched, so an
// existing file is never replaced by a damaged one. The result is the most severe code
// met: kOk, kErrorInvalidPath (entries refused), kErrorFileCrc, kErrorBrokenData,
// kErrorUserCancel, kErrorCannotWrite, kErrorMakeDirectory or an open() error.
std::int32_t extractArchive(archivers::FileSystem& fs, const std::string& archivePath,
                            const ExtractOptions& options, archivers::OperationCallbacks& callbacks,
                            ExtractReport* report = nullptr);

struct AddItem {
  std::string sourcePath;  // UTF-8 path for the file system; a file or a folder
  std::string entryName;   // code page 932 name in the archive, '\' between folders
};

enum class AddMode {
  add,      // store every item, replacing a member of the same name
  update,   // store items that are new or newer than the member of the same name
  freshen,  // store only items newer than an existing member of the same name
};

struct AddOptions {
  WriteOptions write;
  AddMode mode = AddMode::add;
};

struct AddReport {
  std::vector<std::size_t> stored;   // indices into the items that are now in the archive
  std::vector<Member> written;       // the member written for each of them, as stored
  std::vector<std::string> skipped;  // "source: reason" of items left out
};

// Adds items to the archive, creating it when missing. When no member is replaced, the new
// members are appended after the existing ones, which are not rewritten. When one is
// replaced, a new archive is written beside the old one (members kept are copied as they
// are) and renamed over it; a new archive appears only once written. The archive is held
// against other writers meanwhile (kErrorSharing when another has it). Cancel, failure or a
// killed process never leaves a half-written member: the archive stays as valid as before.
// Returns kOk, kErrorNotExist (an item was missing, the rest went in), kErrorUserCancel,
// kErrorCannotWrite, kErrorDiskSpace, kErrorCannotRead, kErrorSharing, or an open() error.
std::int32_t addToArchive(archivers::FileSystem& fs, const std::string& archivePath,
                          const std::vector<AddItem>& items, const AddOptions& options,
                          archivers::OperationCallbacks& callbacks, AddReport* report = nullptr);

// Removes the selected members by writing the archive anew beside the old one and renaming
// it over; writers are kept out meanwhile (kErrorSharing when one has it open). *deleted
// gets the count. kOk (also when nothing matched), or an error.
std::int32_t deleteFromArchive(archivers::FileSystem& fs, const std::string& archivePath,
                               const MemberFilter& select, archivers::OperationCallbacks& callbacks,
                               std::size_t* deleted = nullptr, std::size_t bufferSize = kBufferSize);

// Writes `stub` followed by the archive's members (without any stub the archive already
// has) to `exePath`, through a temporary file renamed into place, so a failure or a cancel
// leaves no half program. `callbacks` (optional) get the program as the entry and the
// progress of the copy, and may cancel. Writers of the archive are kept out meanwhile.
// kOk, kErrorNotFindArcFile, an open() error, kErrorSharing, kErrorNotFindFile (the archive
// has no members), kErrorNotSupport (an empty stub), kErrorCannotWrite, kErrorDiskSpace,
// kErrorUserCancel.
std::int32_t writeSelfExtracting(archivers::FileSystem& fs, const std::string& archivePath,
                                 const std::vector<std::uint8_t>& stub, const std::string& exePath,
                                 archivers::OperationCallbacks* callbacks = nullptr,
                                 std::size_t bufferSize = kBufferSize);

// Member names compare as Windows does: ASCII letters without case, double bytes exactly.
bool sameMemberName(const std::string& a, const std::string& b);

}  // namespace lzh
