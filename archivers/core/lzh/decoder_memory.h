#pragma once
// What a DecoderState holds: the buffers of the decoders, allocated on first use.
#include <cstdint>
#include <memory>

#include "archivers/core/lzh/bit_input.h"
#include "archivers/core/spare_pool.h"

namespace lzh::detail {

struct LhChunkScratch;
using LhScratchPool = archivers::SparePool<LhChunkScratch>;
// The parallel decoder's workers' buffers, kept (DecoderState::keepChunkBuffers) between members.
std::shared_ptr<LhScratchPool> makeLhScratchPool();

struct DecoderMemory {
  WindowMemory window;
  std::unique_ptr<std::uint8_t[]> input;  // BitInput::kBufferBytes
  std::shared_ptr<LhScratchPool> chunkScratch;

  std::uint8_t* inputBuffer() {
    if (!input) input.reset(new std::uint8_t[BitInput::kBufferBytes]);
    return input.get();
  }
  LhScratchPool& chunkBuffers() {
    if (!chunkScratch) chunkScratch = makeLhScratchPool();
    return *chunkScratch;
  }
};

}  // namespace lzh::detail
