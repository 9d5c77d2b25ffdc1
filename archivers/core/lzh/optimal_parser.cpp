#include "archivers/core/lzh/optimal_parser.h"

#include "archivers/core/lzh/codec_internal.h"

namespace lzh::detail {

EncodeResult encodeOptimal(const LhParams& p, base::ByteReader& in, base::ByteWriter& out, std::uint64_t limit) {
  return encodeLh(p, Effort::fast, in, out, limit);
}

}  // namespace lzh::detail
