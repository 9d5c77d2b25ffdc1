// Whatever the input, each method and effort we write decodes back to it byte for byte,
// with the CRC and sizes the encoder reported. The first byte picks method and effort and
// how the data is stretched (repeated with a twist) to reach windows and blocks, and whether
// the size is announced (small members then get the cost-driven parse). One encoder state
// serves every run, as it serves every member of an archive. The stretched data stays a few
// KiB (less for the cost-driven parse): the encoder's cost grows with every byte, its paths do not.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "archivers/core/lzh/codec.h"
#include "fuzz/common/plain.h"

namespace {

// The input stretched to `budget`: `copies` more copies of it, each with every 7th byte moved
// on by the copy's number.
FUZZ_PLAIN void stretch(const std::uint8_t* data, std::size_t size, int copies, std::size_t budget,
                        std::vector<std::uint8_t>& input) {
  input.assign(data, data + size);
  const std::size_t base = size;
  for (int c = 0; c < copies && base && input.size() < budget; ++c)
    for (std::size_t i = 0; i < base; ++i) input.push_back(static_cast<std::uint8_t>(input[i] + (i % 7 == 0 ? c : 0)));
  if (input.size() > budget) input.resize(budget);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const lzh::Method kMethods[] = {lzh::Method::lh5, lzh::Method::lh6, lzh::Method::lh7, lzh::Method::lh0};
  lzh::Method method = kMethods[data[0] & 3];
  lzh::Effort effort = (data[0] & 4) ? lzh::Effort::maximum : lzh::Effort::fast;
  // The cost-driven parse (the maximum effort, or a small member whose size is known) costs
  // far more per byte than the greedy one.
  const bool costDriven = effort == lzh::Effort::maximum || (data[0] & 0x40);
  // Buffers kept from one input to the next, as the states are: the allocator's bookkeeping
  // was a tenth of the time.
  static std::vector<std::uint8_t> input;
  stretch(data + 1, size - 1, (data[0] >> 3) & 7, costDriven ? 768 : 8192, input);

  static lzh::EncoderState state;
  lzh::EncodeOptions options;
  options.state = &state;
  if (data[0] & 0x40) options.sizeHint = input.size();
  base::MemoryReader in(input);
  static base::VectorWriter packed;
  packed.bytes.clear();
  lzh::EncodeResult r = lzh::encode(method, effort, in, packed, options);
  if (r.status != lzh::CodecStatus::ok || r.originalSize != input.size() || r.packedSize != packed.bytes.size())
    std::abort();
  if (r.crc16 != lzh::crc16(0, input.data(), input.size())) std::abort();
  base::MemoryReader pin(packed.bytes);
  static base::VectorWriter out;
  out.bytes.clear();
  std::uint16_t crc = 0;
  static lzh::DecoderState decoder;
  if (lzh::decode(method, pin, packed.bytes.size(), input.size(), out, &crc, &decoder) != lzh::CodecStatus::ok) std::abort();
  if (out.bytes != input || crc != r.crc16) std::abort();
  return 0;
}
