#include "archivers/core/lzh/archive_streams.h"

namespace lzh::detail {

bool copyRange(File& from, std::uint64_t offset, std::uint64_t length, base::ByteWriter& to,
               std::size_t bufferSize) {
  if (!from.seek(offset)) return false;
  // No more than the range needs: a small member costs no full-sized buffer.
  if (length < bufferSize) bufferSize = length ? static_cast<std::size_t>(length) : 1;
  std::unique_ptr<std::uint8_t[]> buf(new std::uint8_t[bufferSize]);
  while (length) {
    std::size_t want = length < bufferSize ? static_cast<std::size_t>(length) : bufferSize;
    std::size_t got = from.read(buf.get(), want);
    if (got != want) return false;
    if (!to.write(buf.get(), got)) return false;
    length -= got;
  }
  return true;
}

}  // namespace lzh::detail
