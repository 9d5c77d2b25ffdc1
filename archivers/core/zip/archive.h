#pragma once
// The ZIP container: end records (ZIP64 included), the central directory, and the
// cross-check of every member's local header against its central entry. The central
// directory is what we trust; a member whose local header disagrees with it, or whose data
// overlaps another member's, is marked rejected and never extracted.
#include <cstdint>
#include <string>
#include <vector>

#include "archivers/core/file_system.h"
#include "archivers/core/zip/names.h"
#include "archivers/core/zip/source.h"

namespace zip {

enum Method : std::uint16_t {
  kStored = 0,
  kDeflate = 8,
  kDeflate64 = 9,
  kBzip2 = 12,
  kAesMarker = 99,  // the real method is in the AES extra field
};

enum Flag : std::uint16_t {
  kFlagEncrypted = 0x0001,
  kFlagDataDescriptor = 0x0008,
  kFlagStrongEncryption = 0x0040,
  kFlagUtf8 = 0x0800,
  kFlagMaskedHeaders = 0x2000,
};

enum class Encryption { none, zipCrypto, aes, unsupported };

struct Entry {
  std::string rawName;  // the name's bytes as stored
  DecodedName name;     // UTF-8, with where it came from
  std::uint16_t versionMadeBy = 0;
  std::uint16_t flags = 0;
  std::uint16_t storedMethod = 0;  // as in the headers (99 for AES)
  std::uint16_t method = 0;        // the compression method proper
  std::uint16_t dosTime = 0;
  std::uint16_t dosDate = 0;
  std::uint32_t crc32 = 0;
  std::uint64_t packedSize = 0;
  std::uint64_t size = 0;
  std::uint64_t localOffset = 0;
  std::uint32_t externalAttributes = 0;
  archivers::FileTimes times;  // from the NTFS or extended-timestamp fields, else the DOS time
  Encryption encryption = Encryption::none;
  int aesStrength = 0;          // 1, 2, 3: AES-128, -192, -256
  std::uint16_t aesVersion = 0; // 1: CRC stored too; 2: CRC not stored
  std::string comment;

  // Filled by the local-header check.
  std::uint64_t dataOffset = 0;
  std::string problem;  // why the member is rejected; empty when sound

  std::uint8_t hostSystem() const { return static_cast<std::uint8_t>(versionMadeBy >> 8); }
  bool isDirectory() const;
  bool isSymlink() const;
  // DOS attribute bits to give the extracted file (read-only, hidden, system, archive).
  std::uint32_t dosAttributes() const;
  // CRC-32 to compare the output with: AES version 2 stores none (its MAC covers the data).
  bool crcChecked() const { return !(encryption == Encryption::aes && aesVersion == 2); }
};

enum class OpenStatus {
  ok,
  notZip,       // no end record: not a ZIP archive (or cut off before its end)
  broken,       // end records or central directory inconsistent
  unsupported,  // split over several disks, or an encrypted central directory
  readFailed,
};

class Archive {
 public:
  // Reads the end records and the whole central directory, then checks each member's local
  // header and the members' extents. Entries are kept in central-directory order.
  OpenStatus open(RandomSource& source);

  const std::vector<Entry>& entries() const { return entries_; }
  std::vector<Entry>& entries() { return entries_; }
  const std::string& comment() const { return comment_; }
  const std::string& error() const { return error_; }
  // Bytes before the archive proper (a self-extracting program's code).
  std::uint64_t prefixSize() const { return prefix_; }
  std::uint64_t centralDirectoryOffset() const { return cdOffset_; }

 private:
  OpenStatus fail(OpenStatus status, const char* what);
  void checkLocalHeaders(RandomSource& source);
  void checkExtents();

  std::vector<Entry> entries_;
  std::string comment_;
  std::string error_;
  std::uint64_t prefix_ = 0;
  std::uint64_t cdOffset_ = 0;
};

// DOS date and time (local time) to FILETIME units (UTC); 0 when invalid.
std::uint64_t fileTimeFromDos(std::uint16_t date, std::uint16_t time);

}  // namespace zip
