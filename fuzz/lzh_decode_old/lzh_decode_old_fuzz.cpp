// Any bytes through the -lh1-, -lzs-, -lz5- and -lh0- decoders (see fuzz/common/lzh_decode_check.h).
#include "fuzz/common/lzh_decode_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const lzh::Method kMethods[] = {lzh::Method::lh1, lzh::Method::lzs, lzh::Method::lz5, lzh::Method::lh0};
  return fuzzcheck::checkDecode(kMethods, data, size);
}
