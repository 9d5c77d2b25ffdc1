// Any bytes through the -lh4- to -lh7- decoder (see fuzz/common/lzh_decode_check.h).
#include "fuzz/common/lzh_decode_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const lzh::Method kMethods[] = {lzh::Method::lh4, lzh::Method::lh5, lzh::Method::lh6, lzh::Method::lh7};
  return fuzzcheck::checkDecode(kMethods, data, size);
}
