// Any bytes as an archive file: find the members (also behind a stub) and decode each
// one, as list, test and extract do. Memory files only; nothing touches the disk.
#include <cstdint>
#include <vector>

#include "archivers/core/lzh/archive.h"
#include "archivers/core/safe_name.h"
#include "fuzz/common/memory_fs.h"

namespace {

// Stops a member at its first 256 KiB (the decoders' first hand-over of output) so that a tiny
// input claiming a huge size stays quick (longer members are the business of lzh_long).
class CappedSink : public base::ByteWriter {
 public:
  bool write(const std::uint8_t*, std::size_t n) override {
    total_ += n;
    return total_ < (256u << 10);
  }
  std::uint64_t total_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzfs::InputFile f(data, size);
  lzh::ArchiveReader reader(f);
  // A read-ahead just larger than the input still takes it whole, as the default's 256 KiB takes
  // any input of this target, without clearing 256 KiB for every input.
  lzh::ReadShape shape;
  if (size < shape.readAhead) shape.readAhead = size + 1;
  reader.setShape(shape);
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
