#include "archivers/core/lzh/archive.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "archivers/core/lzh/pack_ahead.h"
#include "archivers/core/result_codes.h"
#include "archivers/core/safe_name.h"
#include "archivers/core/worker_pool.h"
#include "base/cp932.h"
#include "base/text_codec.h"

namespace lzh {

using archivers::File;
using archivers::FileSystem;
using archivers::OperationCallbacks;

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr std::size_t kScanChunk = 1 << 20;
constexpr std::size_t kMaxScanHeader = 4096;            // a first header is far smaller
constexpr std::uint64_t kMaxStubScan = 64ULL << 20;     // stubs and their overlays are smaller

// Unbuffered reads of at most `limit` bytes from the file's current position: headers
// are read a few bytes at a time and must not pull data past themselves.
class SliceReader : public base::ByteReader {
 public:
  SliceReader(File& f, std::uint64_t limit) : f_(f), left_(limit) {}
  std::size_t read(std::uint8_t* dst, std::size_t n) override {
    if (n > left_) n = static_cast<std::size_t>(left_);
    std::size_t got = n ? f_.read(dst, n) : 0;
    left_ -= got;
    return got;
  }
  bool failed() const override { return f_.failed(); }

 private:
  File& f_;
  std::uint64_t left_;
};

// Buffered reads of at most `limit` bytes (a member's data, a source file), reporting
// progress; a cancel from the callbacks ends the data as a failed read.
class DataReader : public base::ByteReader {
 public:
  DataReader(base::ByteReader& in, std::uint64_t limit, OperationCallbacks* cb, std::uint64_t total)
      : in_(in), left_(limit), cb_(cb), total_(total), buf_(new std::uint8_t[kBufferSize]) {}
  std::size_t read(std::uint8_t* dst, std::size_t n) override {
    std::size_t done = 0;
    while (done < n) {
      if (pos_ == len_) {
        if (cancelled_ || !left_) break;
        std::size_t want = left_ < kBufferSize ? static_cast<std::size_t>(left_) : kBufferSize;
        len_ = in_.read(buf_.get(), want);
        pos_ = 0;
        left_ -= len_;
        if (len_ < want) left_ = 0;
        if (!len_) break;
        count_ += len_;
        if (cb_ && !cb_->progress(count_, total_)) cancelled_ = true;
      }
      std::size_t take = std::min(n - done, len_ - pos_);
      std::memcpy(dst + done, buf_.get() + pos_, take);
      pos_ += take;
      done += take;
    }
    return done;
  }
  bool failed() const override { return cancelled_ || in_.failed(); }
  bool cancelled() const { return cancelled_; }

 private:
  base::ByteReader& in_;
  std::uint64_t left_;
  OperationCallbacks* cb_;
  std::uint64_t total_;
  std::unique_ptr<std::uint8_t[]> buf_;
  std::size_t pos_ = 0, len_ = 0;
  std::uint64_t count_ = 0;
  bool cancelled_ = false;
};

// Collects small writes into large ones; flush() before the file is touched otherwise.
class BufferedWriter : public base::ByteWriter {
 public:
  explicit BufferedWriter(base::ByteWriter& out) : out_(out), buf_(new std::uint8_t[kBufferSize]) {}
  bool write(const std::uint8_t* src, std::size_t n) override {
    if (failed_) return false;
    if (len_ + n > kBufferSize) {
      if (!flush()) return false;
      if (n >= kBufferSize) {
        if (!out_.write(src, n)) failed_ = true;
        return !failed_;
      }
    }
    std::memcpy(buf_.get() + len_, src, n);
    len_ += n;
    return true;
  }
  bool flush() {
    if (failed_) return false;
    if (len_ && !out_.write(buf_.get(), len_)) failed_ = true;
    len_ = 0;
    return !failed_;
  }

 private:
  base::ByteWriter& out_;
  std::unique_ptr<std::uint8_t[]> buf_;
  std::size_t len_ = 0;
  bool failed_ = false;
};

// Passes decoded bytes on, reporting progress; false (cancel) stops the decoder.
class ProgressWriter : public base::ByteWriter {
 public:
  ProgressWriter(base::ByteWriter& out, OperationCallbacks* cb, std::uint64_t total)
      : out_(out), cb_(cb), total_(total) {}
  bool write(const std::uint8_t* src, std::size_t n) override {
    if (!out_.write(src, n)) return false;
    done_ += n;
    if (cb_ && done_ - reported_ >= kBufferSize) {
      reported_ = done_;
      if (!cb_->progress(done_, total_)) {
        cancelled_ = true;
        return false;
      }
    }
    return true;
  }
  bool cancelled() const { return cancelled_; }

 private:
  base::ByteWriter& out_;
  OperationCallbacks* cb_;
  std::uint64_t total_;
  std::uint64_t done_ = 0, reported_ = 0;
  bool cancelled_ = false;
};

// A member's data through the reader's read-ahead: small members that follow each other
// cost one large read for many of them instead of a seek and a read each.
class MemberDataReader : public base::ByteReader {
 public:
  static constexpr std::size_t kReadAhead = 256 * 1024;

  MemberDataReader(File& f, ArchiveReader::ReadAhead& ra, std::uint64_t offset, std::uint64_t length)
      : f_(f), ra_(ra), pos_(offset), left_(length) {}
  std::size_t read(std::uint8_t* dst, std::size_t n) override {
    if (n > left_) n = static_cast<std::size_t>(left_);
    std::size_t done = 0;
    while (done < n) {
      if (pos_ >= ra_.start && pos_ - ra_.start < ra_.length) {
        std::size_t off = static_cast<std::size_t>(pos_ - ra_.start);
        std::size_t take = std::min(n - done, ra_.length - off);
        std::memcpy(dst + done, ra_.bytes.data() + off, take);
        done += take;
        pos_ += take;
        continue;
      }
      if (!f_.seek(pos_)) {
        seekFailed_ = true;
        break;
      }
      std::size_t want = n - done;
      if (want >= kReadAhead) {  // a large read goes straight to the caller
        std::size_t got = f_.read(dst + done, want);
        done += got;
        pos_ += got;
        if (got < want) break;
        continue;
      }
      ra_.bytes.resize(kReadAhead);
      ra_.start = pos_;
      ra_.length = f_.read(ra_.bytes.data(), kReadAhead);
      if (!ra_.length) break;
    }
    left_ -= done;
    return done;
  }
  bool failed() const override { return seekFailed_ || f_.failed(); }

 private:
  File& f_;
  ArchiveReader::ReadAhead& ra_;
  std::uint64_t pos_, left_;
  bool seekFailed_ = false;
};

class NullWriter : public base::ByteWriter {
 public:
  bool write(const std::uint8_t*, std::size_t) override { return true; }
};

// Keeps the most severe result: an error beats a warning, the first of a kind stays.
void note(std::int32_t& worst, std::int32_t rc) {
  if (rc == archivers::kOk) return;
  if (worst == archivers::kOk || (archivers::isWarning(worst) && archivers::isError(rc))) worst = rc;
}

std::int32_t codeFor(HeaderStatus st) {
  switch (st) {
    case HeaderStatus::truncated: return archivers::kErrorUnexpectedEof;
    case HeaderStatus::badChecksum: return archivers::kErrorHeaderCrc;
    case HeaderStatus::unknownLevel: return archivers::kErrorUnknownLevel;
    case HeaderStatus::readFailed: return archivers::kErrorCannotRead;
    default: return archivers::kErrorHeaderBroken;
  }
}

bool copyRange(File& from, std::uint64_t offset, std::uint64_t length, base::ByteWriter& to) {
  if (!from.seek(offset)) return false;
  std::unique_ptr<std::uint8_t[]> buf(new std::uint8_t[kBufferSize]);
  while (length) {
    std::size_t want = length < kBufferSize ? static_cast<std::size_t>(length) : kBufferSize;
    std::size_t got = from.read(buf.get(), want);
    if (got != want) return false;
    if (!to.write(buf.get(), got)) return false;
    length -= got;
  }
  return true;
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

std::string lastFolderUtf8(const std::string& path) {
  std::size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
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
  std::vector<std::uint8_t> buf(kScanChunk + kMaxScanHeader);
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
  // go to the file itself only for a header larger than what the window holds.
  std::vector<std::uint8_t> window(kBufferSize);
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
  MemberDataReader in(file_, readAhead_, m.dataOffset, h.packedSize);
  ProgressWriter pw(out, cb, h.originalSize);
  std::uint16_t crc = 0;
  CodecStatus st = decode(h.method, in, h.packedSize, h.originalSize, pw, &crc, &decoder_);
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

namespace {

MemberHeader headerFor(const NewMember& nm) {
  MemberHeader h;
  h.name = nm.name;
  h.attributes = nm.attributes & 0xFFFF;
  h.windowsTimes = nm.times;
  return h;
}

void describeWritten(const std::vector<std::uint8_t>& header, std::uint64_t at, Member* written) {
  if (!written) return;
  std::size_t used = 0;
  parseHeader(header.data(), header.size(), written->header, &used);
  written->offset = at;
  written->dataOffset = at + header.size();
}

// A member goes in behind the end mark at `at`, which stays until the member is whole: the
// header's first byte is written last. A process stopped meanwhile leaves the archive as it
// was, with bytes past its end mark that the next member overwrites.
bool beginMember(File& archive, std::uint64_t at, const std::uint8_t* bytes, std::size_t n) {
  static const std::uint8_t zero = 0;
  return archive.seek(at) && archive.truncate(at) && archive.write(&zero, 1) && archive.write(bytes + 1, n - 1);
}

// Makes [at, end) a member: the header's rest, the end mark behind it, then its first byte.
bool commitMember(File& archive, std::uint64_t at, const std::vector<std::uint8_t>& header, std::uint64_t end) {
  static const std::uint8_t zero = 0;
  return archive.seek(at + 1) && archive.write(header.data() + 1, header.size() - 1) && archive.seek(end) &&
         archive.write(&zero, 1) && archive.seek(at) && archive.write(header.data(), 1) && archive.seek(end);
}

// Takes back a member that did not go in whole: the archive ends at its end mark again.
std::int32_t takeBack(File& archive, std::uint64_t at, std::int32_t rc) {
  archive.truncate(at + 1);
  archive.seek(at);
  return rc;
}

// A member packed ahead: header and data in one write.
std::int32_t writePacked(File& archive, std::uint64_t at, const NewMember& nm, const detail::PackedMember& packed,
                         Member* written) {
  MemberHeader h = headerFor(nm);
  if (h.name.size() > 32 * 1024) return archivers::kErrorLongFileName;
  h.method = packed.method;
  std::memcpy(h.methodId, methodId(packed.method), 6);
  h.packedSize = packed.data.size();
  h.originalSize = packed.originalSize;
  h.crc16 = packed.crc16;
  std::vector<std::uint8_t> bytes = writeLevel2Header(h, false);
  std::size_t headerSize = bytes.size();
  bytes.insert(bytes.end(), packed.data.begin(), packed.data.end());
  std::uint64_t end = at + bytes.size();
  if (!beginMember(archive, at, bytes.data(), bytes.size())) return takeBack(archive, at, archivers::writeErrorCode(archive));
  bytes.resize(headerSize);
  if (!commitMember(archive, at, bytes, end)) return takeBack(archive, at, archivers::writeErrorCode(archive));
  describeWritten(bytes, at, written);
  return archivers::kOk;
}

std::int32_t writeStreamed(File& archive, std::uint64_t at, const NewMember& nm, File* source,
                           const WriteOptions& options, OperationCallbacks& cb, Member* written, EncoderState* state) {
  MemberHeader h = headerFor(nm);
  if (h.name.size() > 32 * 1024) return archivers::kErrorLongFileName;
  std::uint64_t hint = source ? source->size() : 0;
  bool force64 = hint > 0xFFFF0000ULL;
  Method method = nm.isDirectory ? Method::lhd : (hint == 0 ? Method::lh0 : options.method);
  if (!nm.isDirectory && !canEncode(method)) method = Method::lh5;
  h.method = method;
  std::memcpy(h.methodId, methodId(method), 6);
  std::vector<std::uint8_t> placeholder = writeLevel2Header(h, force64);

  auto fail = [&](std::int32_t rc) { return takeBack(archive, at, rc); };
  auto writeFailed = [&] { return fail(archivers::writeErrorCode(archive)); };
  if (!beginMember(archive, at, placeholder.data(), placeholder.size())) return writeFailed();
  std::uint64_t dataAt = at + placeholder.size();

  if (source) {
    EncodeResult r;
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (!source->seek(0)) return fail(archivers::kErrorCannotRead);
      DataReader in(*source, ~0ULL, &cb, hint);
      BufferedWriter out(archive);
      EncodeOptions eo;
      if (method != Method::lh0) eo.packedLimit = hint;
      eo.sizeHint = hint;
      eo.threads = options.threads;
      eo.state = state;
      r = encode(method, options.effort, in, out, eo);
      if (in.cancelled()) return fail(archivers::kErrorUserCancel);
      bool flushed = out.flush();
      if (r.status == CodecStatus::readFailed) return fail(archivers::kErrorCannotRead);
      if (r.status == CodecStatus::writeFailed || !flushed) return writeFailed();
      bool store = method != Method::lh0 &&
                   (r.status == CodecStatus::notShrinking || r.status == CodecStatus::unsupported ||
                    (r.status == CodecStatus::ok && r.packedSize >= r.originalSize));
      if (!store) break;
      // It did not shrink: keep the bytes as they are.
      method = Method::lh0;
      if (!archive.truncate(dataAt) || !archive.seek(dataAt)) return writeFailed();
    }
    if (r.status != CodecStatus::ok) return fail(archivers::kErrorCannotWrite);
    h.method = method;
    std::memcpy(h.methodId, methodId(method), 6);
    h.packedSize = r.packedSize;
    h.originalSize = r.originalSize;
    h.crc16 = r.crc16;
  }
  std::vector<std::uint8_t> header = writeLevel2Header(h, force64);
  // The file grew past 4 GiB while it was read: its header no longer fits the space left.
  if (header.size() != placeholder.size()) return fail(archivers::kErrorTooBig);
  if (!commitMember(archive, at, header, dataAt + h.packedSize)) return writeFailed();
  describeWritten(header, at, written);
  return archivers::kOk;
}

}  // namespace

std::int32_t writeMember(File& archive, std::uint64_t at, const NewMember& nm, File* source,
                         const WriteOptions& options, OperationCallbacks& cb, Member* written) {
  return writeStreamed(archive, at, nm, source, options, cb, written, nullptr);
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

namespace {

// Testing an archive of many small members: batches of them are decoded on worker threads,
// each with its own handle on the archive and its own decoder memory, while this thread
// reports the results in archive order. A large member, a refused one, or a machine with
// one thread goes in order on this thread, with its progress shown as it happens.
class ArchiveTester {
 public:
  ArchiveTester(FileSystem& fs, const std::string& path, ArchiveReader& reader, const ExtractOptions& opt,
                OperationCallbacks& cb, ExtractReport& rep, std::int32_t& worst)
      : fs_(fs), path_(path), reader_(reader), opt_(opt), cb_(cb), rep_(rep), worst_(worst) {}

  std::int32_t run() {
    startWorkers();
    for (const Member& m : reader_.members()) {
      const MemberHeader& h = m.header;
      if (opt_.select && !opt_.select(h)) continue;
      std::string refused = refusal(h);
      if (!pool_ || !refused.empty() || !small(h)) {
        if (!drain(0)) return archivers::kErrorUserCancel;
        cb_.beginEntry(h.name, h.originalSize);
        if (!refused.empty()) {
          rep_.rejected.push_back(h.name + ": " + refused);
          cb_.log(h.name + ": " + refused + " (skipped)");
          note(worst_, archivers::kErrorInvalidPath);
          continue;
        }
        NullWriter sink;
        std::int32_t rc = reader_.decodeMember(m, sink, &cb_);
        if (rc == archivers::kErrorUserCancel) return rc;
        result(m, rc);
        continue;
      }
      if (pending_.empty() || pending_.back().submitted) pending_.emplace_back();
      Batch& b = pending_.back();
      b.members.push_back(&m);
      b.bytes += h.originalSize;
      if (b.members.size() >= kBatchMembers || b.bytes >= kBatchBytes) {
        submit(b);
        if (!drain(2 * pool_->size())) return archivers::kErrorUserCancel;
      }
    }
    return drain(0) ? archivers::kOk : archivers::kErrorUserCancel;
  }

 private:
  // Both sizes bound a member's work: a worker's batch is waited for without progress.
  static constexpr std::uint64_t kSmall = 1 << 20;
  static bool small(const MemberHeader& h) { return h.packedSize < kSmall && h.originalSize < kSmall; }
  static constexpr std::uint64_t kBatchBytes = 256 * 1024;
  static constexpr std::size_t kBatchMembers = 64;
  static constexpr unsigned kMaxThreads = 4;
  static constexpr std::size_t kMinSmallMembers = 32;  // fewer are not worth the threads

  struct Batch {
    std::vector<const Member*> members;
    std::uint64_t bytes = 0;
    bool submitted = false;
    std::future<std::vector<std::int32_t>> results;
  };

  static std::string refusal(const MemberHeader& h) {
    if (h.isSymlink()) return "symbolic link, not created";
    archivers::SafeName safe = archivers::sanitizeEntryName(h.name, archivers::NameEncoding::cp932);
    return safe.ok ? std::string() : safe.reason;
  }

  void startWorkers() {
    unsigned threads = opt_.threads ? opt_.threads : std::min(kMaxThreads, archivers::WorkerPool::defaultThreads());
    std::size_t smallOnes = 0;
    for (const Member& m : reader_.members())
      if (small(m.header)) ++smallOnes;
    if (threads < 2 || smallOnes < kMinSmallMembers) return;
    for (unsigned i = 0; i < threads; ++i) {
      std::unique_ptr<File> f = fs_.openRead(path_);
      if (!f) break;  // fewer handles: fewer workers
      readers_.push_back(std::make_unique<ArchiveReader>(*f));
      files_.push_back(std::move(f));
    }
    if (readers_.size() < 2) return;
    try {
      pool_ = std::make_unique<archivers::WorkerPool>(static_cast<unsigned>(readers_.size()));
    } catch (const std::exception&) {
      pool_.reset();  // no threads to be had: test in order on this thread
    }
  }

  void submit(Batch& b) {
    b.submitted = true;
    b.results = pool_->submit([this, members = b.members](unsigned worker) {
      std::vector<std::int32_t> rcs;
      rcs.reserve(members.size());
      NullWriter sink;
      for (const Member* m : members) rcs.push_back(readers_[worker]->decodeMember(*m, sink, nullptr));
      return rcs;
    });
  }

  // Reports finished batches in order until at most `keep` are left; false on cancel.
  bool drain(std::size_t keep) {
    if (keep == 0 && !pending_.empty() && !pending_.back().submitted) submit(pending_.back());
    while (pending_.size() > keep) {
      Batch& b = pending_.front();
      std::vector<std::int32_t> rcs = b.results.get();
      for (std::size_t i = 0; i < b.members.size(); ++i) {
        const MemberHeader& h = b.members[i]->header;
        cb_.beginEntry(h.name, h.originalSize);
        if (rcs[i] == archivers::kOk && !cb_.progress(h.originalSize, h.originalSize)) return false;
        result(*b.members[i], rcs[i]);
      }
      pending_.pop_front();
    }
    return true;
  }

  void result(const Member& m, std::int32_t rc) {
    const MemberHeader& h = m.header;
    if (rc != archivers::kOk) {
      rep_.failed.push_back(h.name + ": " + archivers::resultCodeText(rc));
      cb_.log(h.name + ": " + archivers::resultCodeText(rc));
      note(worst_, rc);
    } else if (!h.isDirectory()) {
      ++rep_.extracted;
    }
  }

  FileSystem& fs_;
  const std::string& path_;
  ArchiveReader& reader_;
  const ExtractOptions& opt_;
  OperationCallbacks& cb_;
  ExtractReport& rep_;
  std::int32_t& worst_;
  std::vector<std::unique_ptr<File>> files_;
  std::vector<std::unique_ptr<ArchiveReader>> readers_;
  std::deque<Batch> pending_;
  // Last, so that it is gone (its jobs run, its threads joined) before what the jobs use.
  std::unique_ptr<archivers::WorkerPool> pool_;
};

}  // namespace

std::int32_t extractArchive(FileSystem& fs, const std::string& archivePath, const ExtractOptions& opt,
                            OperationCallbacks& cb, ExtractReport* report) {
  ExtractReport local;
  ExtractReport& rep = report ? *report : local;
  if (!fs.stat(archivePath).exists) return archivers::kErrorNotFindArcFile;
  std::unique_ptr<File> f = fs.openRead(archivePath);
  if (!f) return archivers::kErrorArcFileOpen;
  ArchiveReader reader(*f);
  std::int32_t worst = reader.open();
  if (worst != archivers::kOk && reader.members().empty()) return worst;
  if (opt.testOnly) {
    std::int32_t rc = ArchiveTester(fs, archivePath, reader, opt, cb, rep, worst).run();
    return rc == archivers::kOk ? worst : rc;
  }
  if (!opt.destination.empty() && !fs.makeDirectories(opt.destination)) return archivers::kErrorMakeDirectory;

  bool yesToAll = false, noToAll = false;
  std::vector<std::pair<std::string, archivers::FileTimes>> folderTimes;
  // Members of one folder follow each other: each folder is made once, not once per file
  // (every level of its path is a system call).
  std::unordered_set<std::string> madeFolders;
  auto makeFolder = [&](const std::string& folder) {
    if (madeFolders.count(folder)) return true;
    if (!fs.makeDirectories(folder)) return false;
    madeFolders.insert(folder);
    return true;
  };
  for (const Member& m : reader.members()) {
    const MemberHeader& h = m.header;
    if (opt.select && !opt.select(h)) continue;
    cb.beginEntry(h.name, h.originalSize);
    auto reject = [&](const std::string& reason) {
      rep.rejected.push_back(h.name + ": " + reason);
      cb.log(h.name + ": " + reason + " (skipped)");
      note(worst, archivers::kErrorInvalidPath);
    };
    auto failed = [&](std::int32_t rc) {
      rep.failed.push_back(h.name + ": " + archivers::resultCodeText(rc));
      cb.log(h.name + ": " + archivers::resultCodeText(rc));
      note(worst, rc);
    };
    if (h.isSymlink()) {
      reject("symbolic link, not created");
      continue;
    }
    archivers::SafeName safe = archivers::sanitizeEntryName(h.name, archivers::NameEncoding::cp932);
    if (!safe.ok) {
      reject(safe.reason);
      continue;
    }
    if (h.isDirectory() && !opt.withPaths) continue;
    std::string rel = opt.withPaths ? safe.path : base::fileNamePart(safe.path);
    std::optional<std::string> relUtf8 = base::cp932ToUtf8(rel);
    // Archives from Unix tools may carry UTF-8 names; well-formed UTF-8 is taken as it is
    // (its multi-byte sequences never hold an ASCII byte, so the check above still holds).
    if (!relUtf8 && base::isValidUtf8(rel)) relUtf8 = rel;
    if (!relUtf8) {
      reject("name is not valid code page 932");
      continue;
    }
    std::string target = archivers::joinPath(opt.destination, *relUtf8);
    for (char& c : target) {
      if (c == '\\') c = '/';
    }
    if (h.isDirectory()) {
      if (!makeFolder(target)) {
        failed(archivers::kErrorMakeDirectory);
        continue;
      }
      folderTimes.emplace_back(target, h.windowsTimes.lastWrite ? h.windowsTimes
                                                                  : archivers::FileTimes{0, 0, h.lastWriteTime(opt.fromDosTime)});
      continue;
    }
    if (h.method == Method::unknown) {
      failed(archivers::kErrorMethod);
      continue;
    }
    archivers::FileInfo existing = fs.stat(target);
    if (existing.exists) {
      if (existing.isDirectory) {
        failed(archivers::kErrorSameNameFile);
        continue;
      }
      bool overwrite = yesToAll;
      if (!yesToAll && !noToAll) {
        switch (cb.askOverwrite(target)) {
          case archivers::OverwriteAnswer::yes: overwrite = true; break;
          case archivers::OverwriteAnswer::yesToAll: overwrite = yesToAll = true; break;
          case archivers::OverwriteAnswer::noToAll: noToAll = true; break;
          case archivers::OverwriteAnswer::cancel: return archivers::kErrorUserCancel;
          case archivers::OverwriteAnswer::no: break;
        }
      }
      if (!overwrite) {
        ++rep.skippedExisting;
        continue;
      }
    }
    std::string folder = lastFolderUtf8(target);
    if (!folder.empty() && !makeFolder(folder)) {
      failed(archivers::kErrorMakeDirectory);
      continue;
    }
    std::string temp = archivers::temporaryNameFor(target);
    std::unique_ptr<File> out = fs.create(temp);
    if (!out) {
      failed(archivers::kErrorCannotWrite);
      continue;
    }
    BufferedWriter buffered(*out);
    std::int32_t rc = reader.decodeMember(m, buffered, &cb);
    if (rc == archivers::kOk && !buffered.flush()) rc = archivers::kErrorCannotWrite;
    bool closed = out->close();
    if (rc == archivers::kOk && !closed) rc = archivers::kErrorCannotWrite;
    if (rc == archivers::kErrorCannotWrite) rc = archivers::writeErrorCode(*out);
    out.reset();
    if (rc != archivers::kOk) {
      fs.removeFile(temp);
      if (rc == archivers::kErrorUserCancel) return rc;
      failed(rc);
      // The rest would fail too; a full disk is what the user has to hear about.
      if (rc == archivers::kErrorDiskSpace) return rc;
      if (rc == archivers::kErrorCannotWrite) return worst;
      continue;
    }
    if (!fs.rename(temp, target)) {
      fs.removeFile(temp);
      failed(archivers::kErrorCannotWrite);
      continue;
    }
    archivers::FileTimes times = h.windowsTimes;
    if (!times.lastWrite) times.lastWrite = h.lastWriteTime(opt.fromDosTime);
    if (times.lastWrite) fs.setTimes(target, times);
    if (h.attributes & (archivers::kAttrReadOnly | archivers::kAttrHidden | archivers::kAttrSystem))
      fs.setAttributes(target, h.attributes);
    ++rep.extracted;
  }
  // Folders last: writing their files changed their times.
  for (auto it = folderTimes.rbegin(); it != folderTimes.rend(); ++it)
    if (it->second.lastWrite) fs.setTimes(it->first, it->second);
  return worst;
}

namespace {

std::string normalizedEntryName(std::string name) {
  for (char& c : name) {
    if (c == '/') c = '\\';  // never a second byte in code page 932
  }
  while (!name.empty() && base::endsWithBackslash(name)) name.pop_back();
  return name;
}

bool isNewer(const archivers::FileInfo& src, const MemberHeader& m) {
  std::int64_t s = archivers::unixFromFileTime(src.times.lastWrite);
  std::uint64_t mt = m.lastWriteTime();
  if (!mt) return true;
  std::int64_t a = archivers::unixFromFileTime(mt);
  // MS-DOS times have two-second steps.
  std::int64_t slack = (!m.windowsTimes.lastWrite && !m.hasUnixTime) ? 1 : 0;
  return s > a + slack;
}

struct Planned {
  std::size_t item;
  archivers::FileInfo info;
  std::string name;
  int replaces = -1;  // index of the member it replaces
  bool dropped = false;  // a later item has the same name
};

// A name as sameMemberName() sees it: ASCII letters in one case, double bytes as they are.
std::string nameKey(const std::string& name) {
  std::string key = name;
  for (std::size_t i = 0; i < key.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(key[i]);
    if (base::isCp932LeadByte(c) && i + 1 < key.size()) {
      ++i;
    } else if (c >= 'A' && c <= 'Z') {
      key[i] = static_cast<char>(c - 'A' + 'a');
    }
  }
  return key;
}

// What the add run shares between members: the files packed ahead and the working memory of
// the members packed on this thread.
struct PackContext {
  std::unique_ptr<detail::PackAhead> ahead;
  std::vector<std::size_t> turn;  // plan index -> its place in the writing order
  EncoderState state;
};

// Writes one planned item (plan index k) at `at`. kOk with *end set, or the failure (the
// archive is back at `at`).
std::int32_t storeItem(FileSystem& fs, File& archive, std::uint64_t at, const std::vector<AddItem>& items,
                       std::size_t k, const Planned& p, const AddOptions& options, OperationCallbacks& cb,
                       PackContext& pc, std::uint64_t* end) {
  NewMember nm;
  nm.name = p.name;
  nm.isDirectory = p.info.isDirectory;
  nm.attributes = p.info.attributes & ~archivers::kAttrDirectory;
  if (nm.isDirectory) nm.attributes = archivers::kAttrDirectory | (p.info.attributes & 0x07);
  nm.times = p.info.times;
  Member written;
  std::int32_t rc;
  if (std::unique_ptr<detail::PackedMember> packed = pc.ahead ? pc.ahead->take(pc.turn[k]) : nullptr) {
    cb.beginEntry(p.name, packed->originalSize);
    if (!cb.progress(packed->originalSize, packed->originalSize)) return archivers::kErrorUserCancel;
    rc = writePacked(archive, at, nm, *packed, &written);
  } else {
    std::unique_ptr<File> src;
    if (!nm.isDirectory) {
      src = fs.openRead(items[p.item].sourcePath);
      if (!src) return archivers::kErrorFileOpen;
    }
    cb.beginEntry(p.name, p.info.size);
    rc = writeStreamed(archive, at, nm, src.get(), options.write, cb, &written, &pc.state);
  }
  if (rc == archivers::kOk) *end = written.end();
  return rc;
}

// Failures after which no further member is tried.
bool stopsTheRun(std::int32_t rc) {
  return rc == archivers::kErrorUserCancel || rc == archivers::kErrorCannotWrite || rc == archivers::kErrorDiskSpace;
}

bool writeEndMark(File& f, std::uint64_t at) {
  static const std::uint8_t zero = 0;
  return f.seek(at) && f.truncate(at) && f.write(&zero, 1);
}

}  // namespace

std::int32_t addToArchive(FileSystem& fs, const std::string& archivePath, const std::vector<AddItem>& items,
                          const AddOptions& options, OperationCallbacks& cb, AddReport* report) {
  AddReport local;
  AddReport& rep = report ? *report : local;
  std::int32_t worst = archivers::kOk;
  std::unique_ptr<File> arc;
  std::vector<Member> members;
  std::uint64_t start = 0, end = 0;
  // An empty file is taken as a place for a new archive.
  archivers::FileInfo there = fs.stat(archivePath);
  bool existed = there.exists && there.size > 0;
  if (existed) {
    arc = fs.openUpdate(archivePath);  // held until the end: a second writer is refused
    if (!arc) return archivers::openErrorCode(fs, archivers::kErrorArcFileOpen);
    ArchiveReader reader(*arc);
    std::int32_t rc = reader.open();
    if (rc != archivers::kOk) return rc;  // never write into an archive we cannot read whole
    members = reader.members();
    start = reader.archiveStart();
    end = reader.endOffset();
    // Members written behind a lone end mark would make a file that starts with 0 and is no
    // archive until they are whole: made anew instead.
    if (members.empty() && start == 0) {
      arc.reset();
      existed = false;
    }
  }

  std::unordered_map<std::string, int> memberIndex;
  for (std::size_t j = 0; j < members.size(); ++j) memberIndex[nameKey(members[j].header.name)] = static_cast<int>(j);
  std::unordered_map<std::string, std::size_t> planIndex;
  std::vector<Planned> plan;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const AddItem& item = items[i];
    auto skip = [&](const std::string& why) {
      rep.skipped.push_back(item.sourcePath + ": " + why);
      cb.log(item.sourcePath + ": " + why);
    };
    archivers::FileInfo info = fs.stat(item.sourcePath);
    if (!info.exists) {
      skip("not found");
      note(worst, archivers::kErrorNotExist);
      continue;
    }
    if (info.isSymlink) {
      skip("symbolic link, not stored");
      continue;
    }
    Planned p{i, info, normalizedEntryName(item.entryName), -1};
    if (p.name.empty()) {
      skip("no name to store");
      note(worst, archivers::kErrorNotFileName);
      continue;
    }
    auto known = memberIndex.find(nameKey(p.name));
    if (known != memberIndex.end()) p.replaces = known->second;
    if (options.mode != AddMode::add && p.replaces >= 0 && !info.isDirectory &&
        !isNewer(info, members[p.replaces].header)) {
      skip("not newer than the archived one");
      continue;
    }
    if (options.mode == AddMode::freshen && p.replaces < 0) {
      skip("not in the archive");
      continue;
    }
    if (options.mode != AddMode::add && p.replaces >= 0 && info.isDirectory) continue;  // folder already there
    // The same name given twice: the later item wins.
    auto [slot, fresh] = planIndex.emplace(nameKey(p.name), plan.size());
    if (!fresh) {
      plan[slot->second].dropped = true;
      slot->second = plan.size();
    }
    plan.push_back(std::move(p));
  }
  plan.erase(std::remove_if(plan.begin(), plan.end(), [](const Planned& q) { return q.dropped; }), plan.end());
  bool rewrite = std::any_of(plan.begin(), plan.end(), [](const Planned& p) { return p.replaces >= 0; });

  if (plan.empty()) return worst;  // nothing to store: the archive is not touched

  // The order the members will be written in: appended in plan order; in a rewrite, each
  // replacement where its old member was, then the new ones.
  std::vector<int> replacedBy(members.size(), -1);
  for (std::size_t k = 0; k < plan.size(); ++k)
    if (plan[k].replaces >= 0) replacedBy[plan[k].replaces] = static_cast<int>(k);
  std::vector<std::size_t> order;
  for (int k : replacedBy)
    if (k >= 0) order.push_back(static_cast<std::size_t>(k));
  for (std::size_t k = 0; k < plan.size(); ++k)
    if (plan[k].replaces < 0) order.push_back(k);
  PackContext pc;
  {
    std::vector<std::string> paths;
    std::vector<std::uint64_t> sizes;
    pc.turn.assign(plan.size(), 0);
    for (std::size_t t = 0; t < order.size(); ++t) {
      const Planned& q = plan[order[t]];
      paths.push_back(q.info.isDirectory ? std::string() : items[q.item].sourcePath);
      sizes.push_back(q.info.size);
      pc.turn[order[t]] = t;
    }
    pc.ahead = std::make_unique<detail::PackAhead>(fs, std::move(paths), sizes, options.write);
  }
  if (!rewrite) {
    // Append after the members that are there; they stay untouched. A new archive is
    // written under a temporary name and appears whole (or not at all).
    std::string temp;
    if (!arc) {
      temp = archivers::temporaryNameFor(archivePath);
      arc = fs.create(temp);
      if (!arc) return archivers::openErrorCode(fs, archivers::kErrorMakeArchive);
    }
    std::uint64_t pos = end;
    std::size_t storedHere = 0;
    std::int32_t stop = archivers::kOk;
    for (const Planned& p : plan) {
      std::uint64_t next = pos;
      std::int32_t rc = storeItem(fs, *arc, pos, items, static_cast<std::size_t>(&p - plan.data()), p, options, cb, pc, &next);
      if (rc == archivers::kOk) {
        pos = next;
        ++storedHere;
        rep.stored.push_back(p.item);
        continue;
      }
      if (stopsTheRun(rc)) {
        stop = rc;
        break;
      }
      rep.skipped.push_back(items[p.item].sourcePath + ": " + archivers::resultCodeText(rc));
      cb.log(items[p.item].sourcePath + ": " + archivers::resultCodeText(rc));
      note(worst, rc);
    }
    std::int32_t ended = writeEndMark(*arc, pos) && arc->close() ? archivers::kOk : archivers::writeErrorCode(*arc);
    arc.reset();
    if (!temp.empty() && (storedHere == 0 || ended != archivers::kOk || !fs.rename(temp, archivePath))) {
      fs.removeFile(temp);
      if (storedHere > 0 && ended == archivers::kOk) ended = archivers::kErrorCannotWrite;
    }
    if (stop != archivers::kOk) return stop;
    if (ended != archivers::kOk) return ended;
    return worst;
  }

  // A member is replaced: write the archive anew beside the old one.
  std::string temp = archivers::temporaryNameFor(archivePath);
  std::unique_ptr<File> out = fs.create(temp);
  if (!out) return archivers::openErrorCode(fs, archivers::kErrorTmpOpen);
  auto abandon = [&](std::int32_t rc) {
    out.reset();
    fs.removeFile(temp);
    return rc;
  };
  auto writeFailed = [&] { return abandon(archivers::writeErrorCode(*out)); };
  {
    BufferedWriter bw(*out);
    if (!copyRange(*arc, 0, start, bw) || !bw.flush()) return writeFailed();
  }
  std::uint64_t pos = start;
  std::vector<bool> done(plan.size(), false);
  auto place = [&](std::size_t k) -> std::int32_t {
    std::uint64_t next = pos;
    std::int32_t rc = storeItem(fs, *out, pos, items, k, plan[k], options, cb, pc, &next);
    done[k] = true;
    if (rc == archivers::kOk) {
      pos = next;
      rep.stored.push_back(plan[k].item);
    }
    return rc;
  };
  for (std::size_t j = 0; j < members.size(); ++j) {
    auto it = replacedBy[j] >= 0 ? plan.begin() + replacedBy[j] : plan.end();
    if (it != plan.end()) {
      std::int32_t rc = place(static_cast<std::size_t>(it - plan.begin()));
      if (rc == archivers::kOk) continue;
      if (stopsTheRun(rc)) return abandon(rc);
      // The new file could not be read: the old member stays.
      rep.skipped.push_back(items[it->item].sourcePath + ": " + archivers::resultCodeText(rc));
      note(worst, rc);
    }
    const Member& m = members[j];
    BufferedWriter bw(*out);
    if (!out->seek(pos) || !copyRange(*arc, m.offset, m.end() - m.offset, bw) || !bw.flush()) return writeFailed();
    pos += m.end() - m.offset;
  }
  for (std::size_t k = 0; k < plan.size(); ++k) {
    if (done[k]) continue;
    std::int32_t rc = place(k);
    if (stopsTheRun(rc)) return abandon(rc);
    if (rc != archivers::kOk) {
      rep.skipped.push_back(items[plan[k].item].sourcePath + ": " + archivers::resultCodeText(rc));
      note(worst, rc);
    }
  }
  if (!writeEndMark(*out, pos) || !out->close()) return writeFailed();
  out.reset();
  arc.reset();
  if (!fs.rename(temp, archivePath)) return abandon(archivers::kErrorCannotWrite);
  return worst;
}

std::int32_t deleteFromArchive(FileSystem& fs, const std::string& archivePath, const MemberFilter& select,
                               OperationCallbacks& cb, std::size_t* deleted) {
  if (deleted) *deleted = 0;
  if (!fs.stat(archivePath).exists) return archivers::kErrorNotFindArcFile;
  std::unique_ptr<File> arc = fs.openReadDenyWrite(archivePath);  // no writer meanwhile
  if (!arc) return archivers::openErrorCode(fs, archivers::kErrorArcFileOpen);
  ArchiveReader reader(*arc);
  std::int32_t rc = reader.open();
  if (rc != archivers::kOk) return rc;
  std::size_t count = 0;
  for (const Member& m : reader.members())
    if (select(m.header)) ++count;
  if (count == 0) return archivers::kOk;

  std::string temp = archivers::temporaryNameFor(archivePath);
  std::unique_ptr<File> out = fs.create(temp);
  if (!out) return archivers::openErrorCode(fs, archivers::kErrorTmpOpen);
  BufferedWriter bw(*out);
  bool ok = copyRange(*arc, 0, reader.archiveStart(), bw);
  for (const Member& m : reader.members()) {
    if (!ok) break;
    if (select(m.header)) {
      cb.log(m.header.name + ": deleted");
      continue;
    }
    ok = copyRange(*arc, m.offset, m.end() - m.offset, bw);
  }
  static const std::uint8_t zero = 0;
  ok = ok && bw.write(&zero, 1) && bw.flush() && out->close();
  std::int32_t failure = ok ? archivers::kErrorCannotWrite : archivers::writeErrorCode(*out);
  out.reset();
  arc.reset();
  if (!ok || !fs.rename(temp, archivePath)) {
    fs.removeFile(temp);
    return failure;
  }
  if (deleted) *deleted = count;
  return archivers::kOk;
}

std::int32_t writeSelfExtracting(FileSystem& fs, const std::string& archivePath, const std::vector<std::uint8_t>& stub,
                                 const std::string& exePath) {
  if (!fs.stat(archivePath).exists) return archivers::kErrorNotFindArcFile;
  std::unique_ptr<File> arc = fs.openReadDenyWrite(archivePath);  // no writer meanwhile
  if (!arc) return archivers::openErrorCode(fs, archivers::kErrorArcFileOpen);
  ArchiveReader reader(*arc);
  std::int32_t rc = reader.open();
  if (rc != archivers::kOk) return rc;
  std::string temp = archivers::temporaryNameFor(exePath);
  std::unique_ptr<File> out = fs.create(temp);
  if (!out) return archivers::openErrorCode(fs, archivers::kErrorCannotWrite);
  BufferedWriter bw(*out);
  static const std::uint8_t zero = 0;
  std::uint64_t from = reader.archiveStart();
  bool ok = bw.write(stub.data(), stub.size()) && copyRange(*arc, from, reader.endOffset() - from, bw) &&
            bw.write(&zero, 1) && bw.flush() && out->close();
  std::int32_t failure = ok ? archivers::kErrorCannotWrite : archivers::writeErrorCode(*out);
  out.reset();
  arc.reset();
  if (!ok || !fs.rename(temp, exePath)) {
    fs.removeFile(temp);
    return failure;
  }
  return archivers::kOk;
}

}  // namespace lzh
