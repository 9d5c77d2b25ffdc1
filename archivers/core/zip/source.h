#pragma once
// Random access to the bytes of an archive, so the container code can jump between the end
// records, the central directory and each member without caring what holds the bytes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "archivers/core/file_system.h"
#include "base/byte_stream.h"

namespace zip {

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  virtual std::uint64_t size() = 0;
  // Reads up to n bytes at `offset`; fewer only at the end or on an I/O error.
  virtual std::size_t readAt(std::uint64_t offset, std::uint8_t* dst, std::size_t n) = 0;
  // True once a read failed for another reason than the end of the data.
  virtual bool failed() const { return false; }
};

class MemorySource : public RandomSource {
 public:
  MemorySource(const void* data, std::size_t size) : data_(static_cast<const std::uint8_t*>(data)), size_(size) {}
  std::uint64_t size() override { return size_; }
  std::size_t readAt(std::uint64_t offset, std::uint8_t* dst, std::size_t n) override;

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

// An open archive file. Not shared between threads: each worker opens its own.
class FileSource : public RandomSource {
 public:
  explicit FileSource(std::unique_ptr<archivers::File> file);
  std::uint64_t size() override { return size_; }
  std::size_t readAt(std::uint64_t offset, std::uint8_t* dst, std::size_t n) override;
  bool failed() const override { return failed_; }

 private:
  std::unique_ptr<archivers::File> file_;
  std::uint64_t size_ = 0;
  std::uint64_t position_ = UINT64_MAX;
  bool failed_ = false;
};

// A window [offset, offset + length) of a source, read front to back through a buffer.
class RangeReader : public base::ByteReader {
 public:
  static constexpr std::size_t kReadSize = 256 * 1024;
  RangeReader(RandomSource& source, std::uint64_t offset, std::uint64_t length, std::size_t readSize = kReadSize);
  std::size_t read(std::uint8_t* dst, std::size_t n) override;
  std::uint64_t skip(std::uint64_t n) override;
  bool failed() const override { return source_.failed(); }
  std::uint64_t remaining() const { return remaining_ + (end_ - pos_); }

 private:
  RandomSource& source_;
  std::uint64_t next_;
  std::uint64_t remaining_;
  std::vector<std::uint8_t> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
};

}  // namespace zip
