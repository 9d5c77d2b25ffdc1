#pragma once
// What made the bzip2 decoder refuse a stream, for tests and the fuzzer that compare it with others.
#include "archivers/core/zip/decoders.h"

namespace zip {
namespace bzip2_detail {

enum class Failure {
  none,
  badHeader,       // magic, block header, selectors or code lengths out of range
  oversubscribed,  // a Huffman code with more codes than its lengths allow (never written by an encoder)
  randomised,      // the long-obsolete randomised block mode, not supported
  badCode,         // an unused code of an incomplete Huffman code
  badData,         // runs or symbols past the block size, selectors run out, a count missing
  badCrc,          // a block or stream CRC differs
  brokenLinks,     // the block's links are not the single cycle a real transform makes
};

DecodeResult bunzip2(base::ByteReader& in, std::uint64_t packedSize, base::ByteWriter& out, std::uint64_t limit,
                     Failure* why);

}  // namespace bzip2_detail
}  // namespace zip
