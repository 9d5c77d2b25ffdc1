/*
 * Declares the per-method functions that decode() and encode() in codec.cpp dispatch to. The
 * decoders share one shape: the reader with its packed size, the original size to produce, the
 * writer and a CRC to update; the encoders return their sizes and CRC in an EncodeResult instead.
 */
#pragma once
// What the codec files share among themselves; not for the archive layer.
#include "archivers/core/lzh/codec.h"

namespace lzh::detail {

CodecStatus copyStored(base::ByteReader& in, std::uint64_t packedSize, std::uint64_t originalSize,
                       base::ByteWriter& out, std::uint16_t* crc);
// Forward declarations are enough here, since both types are used only by reference or pointer.
struct LhParams;
struct DecoderMemory;
CodecStatus decodeLh(const LhParams& params, base::ByteReader& in, std::uint64_t packedSize,
                     std::uint64_t originalSize, base::ByteWriter& out, std::uint16_t* crc,
                     DecoderMemory* memory = nullptr);
EncodeResult encodeLh(const LhParams& params, Effort effort, base::ByteReader& in, base::ByteWriter& out,
                      const EncodeOptions& options);
CodecStatus decodeLzs(base::ByteReader& in, std::uint64_t packedSize, std::uint64_t originalSize,
                      base::ByteWriter& out, std::uint16_t* crc);
CodecStatus decodeLz5(base::ByteReader& in, std::uint64_t packedSize, std::uint64_t originalSize,
                      base::ByteWriter& out, std::uint16_t* crc);
CodecStatus decodeLh1(base::ByteReader& in, std::uint64_t packedSize, std::uint64_t originalSize,
                      base::ByteWriter& out, std::uint16_t* crc);
EncodeResult storeAll(base::ByteReader& in, base::ByteWriter& out, std::uint64_t packedLimit);

}  // namespace lzh::detail
