// Any bytes as an archive file: find the members (also behind a stub) and decode each
// one, as list, test and extract do. Memory files only; nothing touches the disk.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "archivers/core/lzh/archive.h"
#include "archivers/core/safe_name.h"

namespace {

class InputFile : public archivers::File {
 public:
  InputFile(const std::uint8_t* d, std::size_t n) : d_(d), n_(n) {}
  std::size_t read(std::uint8_t* dst, std::size_t n) override {
    if (pos_ >= n_) return 0;
    n = std::min<std::size_t>(n, n_ - pos_);
    std::memcpy(dst, d_ + pos_, n);
    pos_ += n;
    return n;
  }
  bool write(const std::uint8_t*, std::size_t) override { return false; }
  std::uint64_t size() override { return n_; }
  bool seek(std::uint64_t o) override {
    pos_ = o;
    return true;
  }
  std::uint64_t tell() override { return pos_; }
  bool truncate(std::uint64_t) override { return false; }
  bool close() override { return true; }

 private:
  const std::uint8_t* d_;
  std::size_t n_;
  std::uint64_t pos_ = 0;
};

// Stops a member after 512 KiB so that a tiny input claiming a huge size stays quick (longer
// members are the business of lzh_long).
class CappedSink : public base::ByteWriter {
 public:
  bool write(const std::uint8_t*, std::size_t n) override {
    total_ += n;
    return total_ < (512u << 10);
  }
  std::uint64_t total_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  InputFile f(data, size);
  lzh::ArchiveReader reader(f);
  reader.open();
  for (const lzh::Member& m : reader.members()) {
    if (m.end() > size || m.dataOffset < m.offset) __builtin_trap();
    archivers::sanitizeEntryName(m.header.name, archivers::NameEncoding::cp932);
    CappedSink sink;
    reader.decodeMember(m, sink);
    if (sink.total_ > m.header.originalSize) __builtin_trap();
  }
  return 0;
}
