/*
 * Maps five-character method ids to Method values and back, and sends decode() and encode() calls
 * to the function that handles the method. kMethods drives both directions of the mapping, so an
 * id added there is known to methodFromId() and methodId() at once; the two switches and
 * canEncode() have to be extended separately. The lh4 to lh7 methods share one decoder and lh5 to
 * lh7 one encoder, told apart by the parameter set passed in. A DecoderState owns the buffers that
 * the shared decoder may borrow from one call to the next.
 */
#include "archivers/core/lzh/codec.h"

#include "archivers/core/lzh/codec_internal.h"
#include "archivers/core/lzh/decoder_memory.h"
#include "archivers/core/lzh/lh_format.h"

namespace lzh {
namespace {

// Only the letters between the dashes are stored; the whole ids are put together at run
// time. The self-extracting stub carries this code, and its image must hold nothing that a
// reader scanning for "-lh?-" could take for the archive's first header.
struct MethodName {
  Method method;
  // Three letters and the terminating zero, which the comparison in methodFromId() needs to find
  // the end.
  char letters[4];
};
constexpr MethodName kMethods[] = {
    {Method::lh0, "lh0"}, {Method::lh1, "lh1"}, {Method::lh4, "lh4"},
    {Method::lh5, "lh5"}, {Method::lh6, "lh6"}, {Method::lh7, "lh7"},
    {Method::lhd, "lhd"}, {Method::lzs, "lzs"}, {Method::lz5, "lz5"},
};
constexpr std::size_t kMethodCount = sizeof(kMethods) / sizeof(kMethods[0]);

}  // namespace

Method methodFromId(std::string_view id) {
  if (id.size() != 5 || id[0] != '-' || id[4] != '-') return Method::unknown;
  for (const MethodName& m : kMethods)
    if (id.substr(1, 3) == m.letters) return m.method;
  return Method::unknown;
}

const char* methodId(Method method) {
  // Five characters and a zero for an id. The array is static, so the pointers handed out stay
  // valid, and the initialiser of `built` fills it once even when several threads make the first
  // call.
  static char ids[kMethodCount][6];
  static const bool built = [] {
    volatile char dash = '-';  // read at run time, so the compiler cannot lay the ids out
    for (std::size_t i = 0; i < kMethodCount; ++i) {
      ids[i][0] = dash;
      for (int j = 0; j < 3; ++j) ids[i][j + 1] = kMethods[i].letters[j];
      ids[i][4] = dash;
      ids[i][5] = '\0';
    }
    return true;
  }();
  (void)built;
  for (std::size_t i = 0; i < kMethodCount; ++i)
    if (kMethods[i].method == method) return ids[i];
  return "";
}

bool canEncode(Method method) {
  return method == Method::lh0 || method == Method::lh5 || method == Method::lh6 || method == Method::lh7;
}

const char* statusText(CodecStatus status) {
  switch (status) {
    case CodecStatus::ok: return "ok";
    case CodecStatus::corrupt: return "corrupt data";
    case CodecStatus::truncated: return "data ends early";
    case CodecStatus::readFailed: return "read error";
    case CodecStatus::writeFailed: return "write error";
    case CodecStatus::unsupported: return "unsupported method";
    case CodecStatus::notShrinking: return "data does not shrink";
  }
  return "unknown status";
}

DecoderState::DecoderState() : memory_(new detail::DecoderMemory) {}
DecoderState::~DecoderState() = default;

CodecStatus decode(Method method, base::ByteReader& in, std::uint64_t packedSize, std::uint64_t originalSize,
                   base::ByteWriter& out, std::uint16_t* crc16, DecoderState* state) {
  std::uint16_t scratch = 0;
  // Callers may pass a null crc16; the sum then goes to a local that starts at 0 and is dropped.
  if (!crc16) crc16 = &scratch;
  detail::DecoderMemory* mem = state ? &state->memory() : nullptr;
  switch (method) {
    case Method::lh0: return detail::copyStored(in, packedSize, originalSize, out, crc16);
    case Method::lh1: return detail::decodeLh1(in, packedSize, originalSize, out, crc16);
    case Method::lzs: return detail::decodeLzs(in, packedSize, originalSize, out, crc16);
    case Method::lz5: return detail::decodeLz5(in, packedSize, originalSize, out, crc16);
    case Method::lh4: return detail::decodeLh(detail::kLh4, in, packedSize, originalSize, out, crc16, mem);
    case Method::lh5: return detail::decodeLh(detail::kLh5, in, packedSize, originalSize, out, crc16, mem);
    case Method::lh6: return detail::decodeLh(detail::kLh6, in, packedSize, originalSize, out, crc16, mem);
    case Method::lh7: return detail::decodeLh(detail::kLh7, in, packedSize, originalSize, out, crc16, mem);
    // A folder has no data, so nothing is read or written and *crc16 stays as it was.
    case Method::lhd: return originalSize == 0 ? CodecStatus::ok : CodecStatus::corrupt;
    default: return CodecStatus::unsupported;
  }
}

EncodeResult encode(Method method, Effort effort, base::ByteReader& in, base::ByteWriter& out,
                    const EncodeOptions& options) {
  switch (method) {
    case Method::lh0: return detail::storeAll(in, out, options.packedLimit);
    case Method::lh5: return detail::encodeLh(detail::kLh5, effort, in, out, options);
    case Method::lh6: return detail::encodeLh(detail::kLh6, effort, in, out, options);
    case Method::lh7: return detail::encodeLh(detail::kLh7, effort, in, out, options);
    default: break;
  }
  // The sizes and the CRC in the result stay 0, as `in` and `out` are not touched.
  EncodeResult r;
  r.status = CodecStatus::unsupported;
  return r;
}

}  // namespace lzh
