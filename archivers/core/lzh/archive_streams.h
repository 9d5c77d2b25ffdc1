#pragma once
// The byte streams the archive operations put between the file-system seam and the codecs:
// bounded and buffered reads, buffered and progress-reporting writes, the reader's read-ahead
// of member data, and a sink for testing.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "archivers/core/file_system.h"
#include "archivers/core/lzh/archive.h"
#include "archivers/core/operation_callbacks.h"
#include "base/byte_stream.h"

namespace lzh::detail {

// The names every operation's file uses (each says `using namespace lzh::detail`).
using archivers::File;
using archivers::FileSystem;
using archivers::OperationCallbacks;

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
  DataReader(base::ByteReader& in, std::uint64_t limit, OperationCallbacks* cb, std::uint64_t total,
             std::size_t bufferSize = kBufferSize)
      : in_(in), left_(limit), cb_(cb), total_(total), size_(bufferSize), buf_(new std::uint8_t[bufferSize]) {}
  std::size_t read(std::uint8_t* dst, std::size_t n) override {
    std::size_t done = 0;
    while (done < n) {
      if (pos_ == len_) {
        if (cancelled_ || !left_) break;
        std::size_t want = left_ < size_ ? static_cast<std::size_t>(left_) : size_;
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
  std::size_t size_;
  std::unique_ptr<std::uint8_t[]> buf_;
  std::size_t pos_ = 0, len_ = 0;
  std::uint64_t count_ = 0;
  bool cancelled_ = false;
};

// Collects small writes into large ones; flush() before the file is touched otherwise.
class BufferedWriter : public base::ByteWriter {
 public:
  explicit BufferedWriter(base::ByteWriter& out, std::size_t bufferSize = kBufferSize)
      : out_(out), size_(bufferSize), buf_(new std::uint8_t[bufferSize]) {}
  bool write(const std::uint8_t* src, std::size_t n) override {
    if (failed_) return false;
    if (len_ + n > size_) {
      if (!flush()) return false;
      if (n >= size_) {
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
  std::size_t size_;
  std::unique_ptr<std::uint8_t[]> buf_;
  std::size_t len_ = 0;
  bool failed_ = false;
};

// Passes decoded bytes on, reporting progress; false (cancel) stops the decoder.
class ProgressWriter : public base::ByteWriter {
 public:
  ProgressWriter(base::ByteWriter& out, OperationCallbacks* cb, std::uint64_t total,
                 std::size_t step = kBufferSize)
      : out_(out), cb_(cb), total_(total), step_(step) {}
  bool write(const std::uint8_t* src, std::size_t n) override {
    if (cancelled_ || !out_.write(src, n)) return false;
    done_ += n;
    if (cb_ && done_ - reported_ >= step_) {
      reported_ = done_;
      if (!cb_->progress(done_, total_)) {
        cancelled_ = true;
        return false;
      }
    }
    return true;
  }
  bool cancelled() const { return cancelled_; }
  // Reports progress without writing (while the decoder waits for its workers).
  bool poll() {
    if (cb_ && !cancelled_ && !cb_->progress(done_, total_)) cancelled_ = true;
    return !cancelled_;
  }

 private:
  base::ByteWriter& out_;
  OperationCallbacks* cb_;
  std::uint64_t total_;
  std::size_t step_;
  std::uint64_t done_ = 0, reported_ = 0;
  bool cancelled_ = false;
};

// A member's data through the reader's read-ahead: small members that follow each other
// cost one large read for many of them instead of a seek and a read each.
class MemberDataReader : public base::ByteReader {
 public:
  MemberDataReader(File& f, ArchiveReader::ReadAhead& ra, std::uint64_t offset, std::uint64_t length,
                   std::size_t readAhead)
      : f_(f), ra_(ra), pos_(offset), left_(length), readAhead_(readAhead) {}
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
      if (want >= readAhead_) {  // a large read goes straight to the caller
        std::size_t got = f_.read(dst + done, want);
        done += got;
        pos_ += got;
        if (got < want) break;
        continue;
      }
      ra_.bytes.resize(readAhead_);
      ra_.start = pos_;
      ra_.length = f_.read(ra_.bytes.data(), readAhead_);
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
  std::size_t readAhead_;
  bool seekFailed_ = false;
};

class NullWriter : public base::ByteWriter {
 public:
  bool write(const std::uint8_t*, std::size_t) override { return true; }
};

// Copies [offset, offset + length) of `from` to `to`; false on a short read or a failed write.
bool copyRange(File& from, std::uint64_t offset, std::uint64_t length, base::ByteWriter& to,
               std::size_t bufferSize = kBufferSize);

}  // namespace lzh::detail
