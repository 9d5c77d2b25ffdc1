#include "archivers/core/zip/decoders.h"

namespace zip {
// Placeholder until the decoder lands: refuses every stream.
DecodeResult bunzip2(base::ByteReader&, std::uint64_t, base::ByteWriter&, std::uint64_t) {
  return DecodeResult{DecodeStatus::corrupt, 0, 0, 0};
}
}  // namespace zip
