#include "archivers/core/lzh/codec.h"

#include "archivers/core/lzh/codec_internal.h"
#include "archivers/core/lzh/lh_format.h"

namespace lzh {
namespace {

struct MethodName {
  Method method;
  const char* id;
};
constexpr MethodName kMethods[] = {
    {Method::lh0, "-lh0-"}, {Method::lh1, "-lh1-"}, {Method::lh4, "-lh4-"},
    {Method::lh5, "-lh5-"}, {Method::lh6, "-lh6-"}, {Method::lh7, "-lh7-"},
    {Method::lhd, "-lhd-"}, {Method::lzs, "-lzs-"}, {Method::lz5, "-lz5-"},
};

}  // namespace

Method methodFromId(std::string_view id) {
  for (const MethodName& m : kMethods)
    if (id == m.id) return m.method;
  return Method::unknown;
}

const char* methodId(Method method) {
  for (const MethodName& m : kMethods)
    if (m.method == method) return m.id;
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

CodecStatus decode(Method method, base::ByteReader& in, std::uint64_t packedSize, std::uint64_t originalSize,
                   base::ByteWriter& out, std::uint16_t* crc16) {
  std::uint16_t scratch = 0;
  if (!crc16) crc16 = &scratch;
  switch (method) {
    case Method::lh0: return detail::copyStored(in, packedSize, originalSize, out, crc16);
    case Method::lh4: return detail::decodeLh(detail::kLh4, in, packedSize, originalSize, out, crc16);
    case Method::lh5: return detail::decodeLh(detail::kLh5, in, packedSize, originalSize, out, crc16);
    case Method::lh6: return detail::decodeLh(detail::kLh6, in, packedSize, originalSize, out, crc16);
    case Method::lh7: return detail::decodeLh(detail::kLh7, in, packedSize, originalSize, out, crc16);
    case Method::lhd: return originalSize == 0 ? CodecStatus::ok : CodecStatus::corrupt;
    default: return CodecStatus::unsupported;
  }
}

EncodeResult encode(Method method, Effort effort, base::ByteReader& in, base::ByteWriter& out,
                    const EncodeOptions& options) {
  switch (method) {
    case Method::lh0: return detail::storeAll(in, out, options.packedLimit);
    case Method::lh5: return detail::encodeLh(detail::kLh5, effort, in, out, options.packedLimit);
    case Method::lh6: return detail::encodeLh(detail::kLh6, effort, in, out, options.packedLimit);
    case Method::lh7: return detail::encodeLh(detail::kLh7, effort, in, out, options.packedLimit);
    default: break;
  }
  EncodeResult r;
  r.status = CodecStatus::unsupported;
  return r;
}

}  // namespace lzh
