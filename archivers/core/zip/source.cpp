/*
 * Serves byte ranges of an archive from memory or an open file, and reads one range front to back
 * through a buffer. RangeReader asks its source for bytes at next_, and several readers can share
 * a source because each call carries its own offset. A short read ends the range early, so callers
 * tell an I/O error from plain end of data by failed().
 */
#include "archivers/core/zip/source.h"

#include <algorithm>
#include <cstring>

namespace zip {

std::size_t MemorySource::readAt(std::uint64_t offset, std::uint8_t* dst, std::size_t n) {
  // Tested first so that the subtraction below cannot wrap.
  if (offset >= size_) return 0;
  std::size_t avail = static_cast<std::size_t>(size_ - offset);
  if (n > avail) n = avail;
  if (n) std::memcpy(dst, data_ + offset, n);
  return n;
}

FileSource::FileSource(std::unique_ptr<archivers::File> file) : file_(std::move(file)) {
  size_ = file_ ? file_->size() : 0;
}

std::size_t FileSource::readAt(std::uint64_t offset, std::uint8_t* dst, std::size_t n) {
  if (!file_ || offset >= size_) return 0;
  // Reads that follow on from each other need no seek. The initial UINT64_MAX matches no valid
  // offset, so the first read seeks.
  if (position_ != offset) {
    if (!file_->seek(offset)) {
      failed_ = true;
      position_ = UINT64_MAX;
      return 0;
    }
  }
  std::size_t got = file_->read(dst, n);
  if (file_->failed()) failed_ = true;
  position_ = offset + got;
  return got;
}

RangeReader::RangeReader(RandomSource& source, std::uint64_t offset, std::uint64_t length, std::size_t readSize)
    // No larger than the range: a member of a few bytes costs no 256 KiB buffer to clear.
    : source_(source), next_(offset), remaining_(length),
      buffer_(static_cast<std::size_t>(std::min<std::uint64_t>(std::max<std::size_t>(readSize, 1), length))) {}

std::size_t RangeReader::read(std::uint8_t* dst, std::size_t n) {
  std::size_t total = 0;
  while (total < n) {
    // The buffer is empty here. With a 40-byte buffer on a 100-byte range, read(30) fetches 40 and
    // leaves 10; read(70) takes those 10, then gets the other 60 directly.
    if (pos_ == end_) {
      if (remaining_ == 0) break;
      // Large reads skip the buffer.
      std::size_t want = n - total;
      if (want >= buffer_.size()) {
        std::size_t ask = static_cast<std::size_t>(std::min<std::uint64_t>(want, remaining_));
        std::size_t got = source_.readAt(next_, dst + total, ask);
        next_ += got;
        remaining_ -= got;
        total += got;
        if (got < ask) {
          remaining_ = 0;
          break;
        }
        continue;
      }
      std::size_t ask = static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), remaining_));
      std::size_t got = source_.readAt(next_, buffer_.data(), ask);
      next_ += got;
      remaining_ -= got;
      pos_ = 0;
      end_ = got;
      if (got < ask) remaining_ = 0;
      if (got == 0) break;
    }
    std::size_t take = std::min(n - total, end_ - pos_);
    std::memcpy(dst + total, buffer_.data() + pos_, take);
    pos_ += take;
    total += take;
  }
  return total;
}

std::uint64_t RangeReader::skip(std::uint64_t n) {
  // Uses up buffered bytes first, then moves next_ without reading: with 10 buffered and 60
  // remaining, skip(100) returns 70.
  const std::uint64_t buffered = std::min<std::uint64_t>(n, end_ - pos_);
  pos_ += static_cast<std::size_t>(buffered);
  const std::uint64_t seek = std::min(n - buffered, remaining_);
  next_ += seek;
  remaining_ -= seek;
  return buffered + seek;
}

}  // namespace zip
