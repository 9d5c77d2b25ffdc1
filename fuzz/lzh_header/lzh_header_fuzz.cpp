// Any bytes as a member header, both from memory and from a stream; what parses must
// be consistent and survive a write and a re-read as level 2.
#include <cstdint>
#include <cstdlib>

#include "archivers/core/lzh/header.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lzh::MemberHeader h;
  std::size_t used = 0;
  lzh::HeaderStatus st = lzh::parseHeader(data, size, h, &used);
  base::MemoryReader in(data, size);
  lzh::MemberHeader s;
  lzh::HeaderStatus st2 = lzh::readHeader(in, s);
  if ((st == lzh::HeaderStatus::ok) != (st2 == lzh::HeaderStatus::ok)) std::abort();
  if (st != lzh::HeaderStatus::ok) return 0;
  if (used > size || used != h.headerSize || in.position() != used) std::abort();
  if (h.name != s.name || h.packedSize != s.packedSize) std::abort();
  std::vector<std::uint8_t> again = lzh::writeLevel2Header(h);
  lzh::MemberHeader back;
  std::size_t used2 = 0;
  if (h.name.size() < 60000) {
    if (lzh::parseHeader(again.data(), again.size(), back, &used2) != lzh::HeaderStatus::ok) std::abort();
    if (back.packedSize != h.packedSize || back.originalSize != h.originalSize || back.crc16 != h.crc16) std::abort();
  }
  return 0;
}
