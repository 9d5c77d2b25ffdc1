#pragma once
// The maximum effort: each stretch of input is parsed by the real Huffman costs of its
// blocks (iterated), and cut into blocks where separate tables pay for themselves.
#include "archivers/core/lzh/codec.h"
#include "archivers/core/lzh/lh_format.h"

namespace lzh::detail {

EncodeResult encodeOptimal(const LhParams& p, base::ByteReader& in, base::ByteWriter& out, std::uint64_t limit);

}  // namespace lzh::detail
