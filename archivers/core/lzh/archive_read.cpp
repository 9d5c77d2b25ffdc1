// Reading an archive: finding its first header (also behind an executable stub), the member
// list, and decoding one member's data.
#include "archivers/core/lzh/archive.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "archivers/core/lzh/archive_streams.h"
#include "archivers/core/result_codes.h"
#include "base/cp932.h"

namespace lzh {

using namespace detail;

namespace {

constexpr std::size_t kScanChunk = 1 << 20;
constexpr std::size_t kMaxScanHeader = 4096;            // a first header is far smaller
constexpr std::uint64_t kMaxStubScan = 64ULL << 20;     // stubs and their overlays are smaller

std::int32_t codeFor(HeaderStatus st) {
  switch (st) {
    case HeaderStatus::truncated: return archivers::kErrorUnexpectedEof;
    case HeaderStatus::badChecksum: return archivers::kErrorHeaderCrc;
    case HeaderStatus::unknownLevel: return archivers::kErrorUnknownLevel;
    case HeaderStatus::readFailed: return archivers::kErrorCannotRead;
    default: return archivers::kErrorHeaderBroken;
  }
}

// The end of the image of a PE executable (its last section's raw data); 0 if not one.
std::uint64_t peImageEnd(File& f, std::uint64_t fileSize) {
  std::uint8_t dos[64];
  if (!f.seek(0) || f.read(dos, 64) != 64) return 0;
  std::uint32_t peOff = dos[60] | (dos[61] << 8) | (dos[62] << 16) | (static_cast<std::uint32_t>(dos[63]) << 24);
  if (peOff > fileSize || fileSize - peOff < 24) return 0;
  std::uint8_t coff[24];
  if (!f.seek(peOff) || f.read(coff, 24) != 24 || std::memcmp(coff, "PE\0\0", 4) != 0) return 0;
  unsigned sections = coff[6] | (coff[7] << 8);
  unsigned optSize = coff[20] | (coff[21] << 8);
  std::uint64_t table = static_cast<std::uint64_t>(peOff) + 24 + optSize;
  std::uint64_t end = 0;
  for (unsigned i = 0; i < sections && i < 96; ++i) {
    std::uint8_t s[40];
    if (!f.seek(table + 40ULL * i) || f.read(s, 40) != 40) return 0;
    std::uint64_t size = s[16] | (s[17] << 8) | (s[18] << 16) | (static_cast<std::uint64_t>(s[19]) << 24);
    std::uint64_t ptr = s[20] | (s[21] << 8) | (s[22] << 16) | (static_cast<std::uint64_t>(s[23]) << 24);
    end = std::max(end, ptr + size);
  }
  return end <= fileSize ? end : 0;
}

}  // namespace

bool sameMemberName(const std::string& a, const std::string& b) { return base::equalsIgnoreAsciiCase(a, b); }

bool ArchiveReader::locateStart(std::uint64_t fileSize) {
  std::uint8_t sig[2] = {0, 0};
  if (!file_.seek(0) || file_.read(sig, 2) != 2) {
    start_ = 0;
    return fileSize == 1 && sig[0] == 0;  // a lone end mark: an empty archive
  }
  if (!(sig[0] == 'M' && sig[1] == 'Z')) {
    start_ = 0;
    return true;
  }
  // An executable stub: the archive is the first valid header after the image. Candidates
  // are checked in memory and only when small, so that a hostile file full of look-alikes
  // costs a bounded amount of work per byte; the search ends kMaxStubScan past the image.
  std::uint64_t from = peImageEnd(file_, fileSize);
  std::uint64_t until = std::min<std::uint64_t>(fileSize, from + kMaxStubScan);
  if (from >= until) return false;
  // No larger than what is left to scan: a small file costs a small buffer.
  std::vector<std::uint8_t> buf(std::min<std::uint64_t>(kScanChunk + kMaxScanHeader, until - from + kMaxScanHeader));
  for (std::uint64_t base = from; base < until; base += kScanChunk) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), fileSize - base));
    if (!file_.seek(base)) return false;
    std::size_t got = file_.read(buf.data(), want);
    std::size_t limit = std::min<std::size_t>(got, kScanChunk);
    for (std::size_t i = 0; i < limit && i + 22 <= got; ++i) {
      const std::uint8_t* p = buf.data() + i;
      if (p[2] != '-' || p[3] != 'l' || p[6] != '-' || p[20] > 3) continue;
      MemberHeader h;
      std::size_t used = 0;
      std::size_t window = std::min<std::size_t>(got - i, kMaxScanHeader);
      if (parseHeader(p, window, h, &used) != HeaderStatus::ok || h.method == Method::unknown) continue;
      std::uint64_t at = base + i;
      if (h.packedSize > fileSize - at - used) continue;
      start_ = at;
      return true;
    }
  }
  return false;
}

std::int32_t ArchiveReader::open() {
  members_.clear();
  readAhead_.length = 0;
  std::uint64_t size = file_.size();
  start_ = end_ = 0;
  if (size == 0) return archivers::kErrorNotArcFile;  // not even an end mark
  if (!locateStart(size)) return archivers::kErrorNotArcFile;
  std::uint64_t pos = start_;
  end_ = pos;
  // Headers of small members lie close together: parse them from a window of the file and
  // go to the file itself only for a header larger than what the window holds. A small file
  // needs no more window than its own length (the reads below never ask for more).
  std::vector<std::uint8_t> window(static_cast<std::size_t>(std::min<std::uint64_t>(kBufferSize, size)));
  std::uint64_t winStart = 0;
  std::size_t winLen = 0;
  for (;;) {
    Member m;
    HeaderStatus st = HeaderStatus::truncated;
    bool inside = pos >= winStart && pos < winStart + winLen;
    bool nearEnd = inside && winStart + winLen - pos < kMaxScanHeader && winStart + winLen < size;
    if (!inside || nearEnd) {
      if (!file_.seek(pos)) return archivers::kErrorCannotRead;
      winStart = pos;
      winLen = pos < size ? file_.read(window.data(), static_cast<std::size_t>(std::min<std::uint64_t>(kBufferSize, size - pos)))
                          : 0;
    }
    bool direct = false;
    if (winLen > 0 && pos >= winStart && pos < winStart + winLen) {
      std::size_t used = 0;
      std::size_t off = static_cast<std::size_t>(pos - winStart);
      st = parseHeader(window.data() + off, winLen - off, m.header, &used);
      direct = st == HeaderStatus::truncated && winStart + winLen < size;  // larger than the window
    } else if (pos >= size) {
      st = HeaderStatus::end;  // no end mark: tolerated
    } else {
      direct = true;  // the read failed: let the stream reader say so
    }
    if (direct) {
      if (!file_.seek(pos)) return archivers::kErrorCannotRead;
      SliceReader r(file_, size - pos);
      st = readHeader(r, m.header);
    }
    if (st == HeaderStatus::end) {
      end_ = pos;
      // A plain file whose first byte is 0 is no archive, whatever follows.
      if (members_.empty() && pos == 0 && size > 1) return archivers::kErrorNotArcFile;
      return archivers::kOk;
    }
    if (st != HeaderStatus::ok) {
      end_ = pos;
      // Garbage where the first header should be: not an archive at all.
      if (members_.empty() && st != HeaderStatus::readFailed && pos == 0) return archivers::kErrorNotArcFile;
      return codeFor(st);
    }
    m.offset = pos;
    m.dataOffset = pos + m.header.headerSize;
    if (m.header.packedSize > size - m.dataOffset) {
      end_ = pos;
      return archivers::kErrorUnexpectedEof;
    }
    pos = m.end();
    end_ = pos;
    members_.push_back(std::move(m));
  }
}

std::int32_t ArchiveReader::decodeMember(const Member& m, base::ByteWriter& out, OperationCallbacks* cb) {
  const MemberHeader& h = m.header;
  if (h.method == Method::unknown) return archivers::kErrorMethod;
  // A folder is made from its header alone; bytes it carries are not looked at, by
  // extraction or by the test.
  if (h.method == Method::lhd) return archivers::kOk;
  MemberDataReader in(file_, readAhead_, m.dataOffset, h.packedSize, shape_.readAhead);
  ProgressWriter pw(out, cb, h.originalSize, shape_.bufferSize);
  DecoderState& decoder = sharedDecoder_ ? *sharedDecoder_ : decoder_;
  std::uint16_t crc = 0;
  CodecStatus st;
  if (h.packedSize >= shape_.parallelSize && threads_ != 1) {
    // The caller's threads for long members, else our own, started for the first one.
    archivers::ChunkedDecode how;
    how.pool = sharedPool_;
    if (!how.pool) {
      if (!pool_) pool_ = std::make_unique<archivers::WorkerPool>(std::min(threads_, 8u));
      how.pool = pool_.get();
    }
    how.chunkSize = shape_.chunkSize;
    how.keepAlive = [&pw] { return pw.poll(); };
    auto read = [this, &m](std::uint64_t at, std::uint8_t* dst, std::size_t n) -> std::size_t {
      return file_.seek(m.dataOffset + at) ? file_.read(dst, n) : 0;
    };
    st = decodeParallel(h.method, read, in, h.packedSize, h.originalSize, pw, &crc, how, &decoder);
  } else {
    st = decode(h.method, in, h.packedSize, h.originalSize, pw, &crc, &decoder);
  }
  switch (st) {
    case CodecStatus::ok:
      if (h.hasCrc && h.method != Method::lhd && crc != h.crc16) return archivers::kErrorFileCrc;
      if (cb && !cb->progress(h.originalSize, h.originalSize)) return archivers::kErrorUserCancel;
      return archivers::kOk;
    case CodecStatus::writeFailed:
      return pw.cancelled() ? archivers::kErrorUserCancel : archivers::kErrorCannotWrite;
    case CodecStatus::readFailed: return archivers::kErrorCannotRead;
    case CodecStatus::unsupported: return archivers::kErrorMethod;
    default: return archivers::kErrorBrokenData;
  }
}

std::int32_t listArchive(FileSystem& fs, const std::string& archivePath, std::vector<Member>& members) {
  members.clear();
  if (!fs.stat(archivePath).exists) return archivers::kErrorNotFindArcFile;
  std::unique_ptr<File> f = fs.openRead(archivePath);
  if (!f) return archivers::kErrorArcFileOpen;
  ArchiveReader reader(*f);
  std::int32_t rc = reader.open();
  members = reader.members();
  return rc;
}

}  // namespace lzh
