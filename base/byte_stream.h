#pragma once
// The stream seam between the codecs and whatever holds the bytes (a file, a memory block,
// a member inside an archive). Codecs see only these two interfaces.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace base {

class ByteReader {
 public:
  virtual ~ByteReader() = default;
  // Reads up to n bytes; fewer only at the end of the data or on failure; 0 means no more.
  virtual std::size_t read(std::uint8_t* dst, std::size_t n) = 0;
  // True when a short read came from an I/O error rather than the end of the data.
  virtual bool failed() const { return false; }
  // Passes over up to n bytes (bytes someone else has read already); fewer only at the end or
  // on failure. Readers that can seek do it without reading.
  virtual std::uint64_t skip(std::uint64_t n) {
    std::uint8_t scratch[4096];
    std::uint64_t done = 0;
    while (done < n) {
      const std::size_t want = static_cast<std::size_t>(n - done < sizeof scratch ? n - done : sizeof scratch);
      const std::size_t got = read(scratch, want);
      done += got;
      if (got < want) break;
    }
    return done;
  }
};

class ByteWriter {
 public:
  virtual ~ByteWriter() = default;
  // Writes all n bytes or returns false (disk full, I/O error, cancelled by the consumer).
  virtual bool write(const std::uint8_t* src, std::size_t n) = 0;
};

class MemoryReader : public ByteReader {
 public:
  MemoryReader(const void* data, std::size_t size) : data_(static_cast<const std::uint8_t*>(data)), size_(size) {}
  explicit MemoryReader(const std::vector<std::uint8_t>& v) : MemoryReader(v.data(), v.size()) {}
  std::size_t read(std::uint8_t* dst, std::size_t n) override {
    if (n > size_ - pos_) n = size_ - pos_;
    if (n) std::memcpy(dst, data_ + pos_, n);
    pos_ += n;
    return n;
  }
  std::size_t position() const { return pos_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

class VectorWriter : public ByteWriter {
 public:
  bool write(const std::uint8_t* src, std::size_t n) override {
    bytes.insert(bytes.end(), src, src + n);
    return true;
  }
  std::vector<std::uint8_t> bytes;
};

}  // namespace base
