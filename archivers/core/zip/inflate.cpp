#include "archivers/core/zip/decoders.h"

namespace zip {
// Placeholder until the decoder lands: refuses every stream.
DecodeResult inflate(base::ByteReader&, std::uint64_t, base::ByteWriter&, std::uint64_t, bool) {
  return DecodeResult{DecodeStatus::corrupt, 0, 0, 0};
}
}  // namespace zip
