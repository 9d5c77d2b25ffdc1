// -lh4- to -lh7-: blocks of static Huffman codes over an LZ77 window.
#include <cstring>

#include "archivers/core/lzh/codec_internal.h"
#include "archivers/core/lzh/decoder_memory.h"
#include "archivers/core/lzh/huffman_decoder.h"
#include "archivers/core/lzh/lh_format.h"

namespace lzh::detail {
namespace {

// Whatever the label says, the window is the largest one the format can address: archives
// exist whose -lh5-/-lh6- members reach further back than their nominal window, and the
// extra 56 KiB of history costs nothing measurable.
constexpr std::size_t kHistory = std::size_t(1) << 16;

class LhDecoder {
 public:
  LhDecoder(const LhParams& p, base::ByteReader& in, std::uint64_t packedSize, base::ByteWriter& out,
            std::uint16_t* crc, DecoderMemory& mem)
      : params_(p), in_(in, packedSize, mem.inputBuffer()), window_(kHistory, ' ', out, crc, mem.window) {
    // A mislabelled stream may announce more position codes than its label allows, up to
    // what the count field and our window hold.
    int fieldMax = (1 << p.positionBits) - 1;
    maxPositionCodes_ = fieldMax < kMaxPositionCodes ? fieldMax : kMaxPositionCodes;
  }

  CodecStatus run(std::uint64_t originalSize);

 private:
  bool readTempLengths();
  bool readCharLengths();
  bool readPositionLengths();
  bool readBlockHeader();

  LhParams params_;
  int maxPositionCodes_;
  BitInput in_;
  OutputWindow window_;
  HuffmanDecoder<8, kTempCodes> temp_;
  HuffmanDecoder<10, kCharCodes> chars_;
  HuffmanDecoder<8, kMaxPositionCodes> positions_;
  std::uint32_t blockLeft_ = 0;
};

// Lengths 0-6 in three bits; 7 and up as 111 followed by (length - 7) ones and a zero.
// Returns -1 past 16.
int readLength(BitInput& in) {
  in.refill();
  int c = static_cast<int>(in.peek(3));
  if (c < 7) {
    in.skip(3);
    return c;
  }
  std::uint64_t w = in.window() << 3;
  while (w & (std::uint64_t(1) << 63)) {
    ++c;
    if (c > kMaxCodeBits) return -1;
    w <<= 1;
  }
  in.skip(c - 3);
  return c;
}

bool LhDecoder::readTempLengths() {
  int n = static_cast<int>(in_.get(kTempCountBits));
  if (n == 0) {
    int c = static_cast<int>(in_.get(kTempCountBits));
    if (c >= kTempCodes) return false;
    temp_.setSingle(c);
    return true;
  }
  if (n > kTempCodes) return false;
  std::uint8_t len[kTempCodes] = {};
  int i = 0;
  while (i < n) {
    int c = readLength(in_);
    if (c < 0) return false;
    len[i++] = static_cast<std::uint8_t>(c);
    if (i == 3) {
      // A run of up to three zeros after the first three lengths, kept inside the table.
      int zeros = static_cast<int>(in_.get(2));
      while (zeros-- > 0 && i < n) len[i++] = 0;
    }
  }
  return temp_.build(len, n);
}

bool LhDecoder::readCharLengths() {
  int n = static_cast<int>(in_.get(kCharCountBits));
  if (n == 0) {
    int c = static_cast<int>(in_.get(kCharCountBits));
    if (c >= kCharCodes) return false;
    chars_.setSingle(c);
    return true;
  }
  if (n > kCharCodes) return false;
  std::uint8_t len[kCharCodes] = {};
  int i = 0;
  while (i < n) {
    in_.refill();
    int c = temp_.decode(in_);
    if (c < 0) return false;
    if (c <= 2) {
      int zeros = c == 0 ? 1 : c == 1 ? static_cast<int>(in_.get(4)) + 3 : static_cast<int>(in_.get(kCharCountBits)) + 20;
      if (zeros > n - i) zeros = n - i;  // a run never reaches past the announced count
      i += zeros;                        // len[] is already zero
    } else {
      len[i++] = static_cast<std::uint8_t>(c - 2);
    }
  }
  return chars_.build(len, n);
}

bool LhDecoder::readPositionLengths() {
  int n = static_cast<int>(in_.get(params_.positionBits));
  if (n == 0) {
    int c = static_cast<int>(in_.get(params_.positionBits));
    if (c >= maxPositionCodes_) return false;
    positions_.setSingle(c);
    return true;
  }
  if (n > maxPositionCodes_) return false;
  std::uint8_t len[kMaxPositionCodes] = {};
  for (int i = 0; i < n; ++i) {
    int c = readLength(in_);
    if (c < 0) return false;
    len[i] = static_cast<std::uint8_t>(c);
  }
  return positions_.build(len, n);
}

bool LhDecoder::readBlockHeader() {
  blockLeft_ = in_.get(16);
  return readTempLengths() && readCharLengths() && readPositionLengths();
}

CodecStatus LhDecoder::run(std::uint64_t originalSize) {
  std::uint8_t* const buf = window_.data();
  std::uint64_t left = originalSize;
  std::size_t pos = window_.pos();
  while (left) {
    // Decode into the buffer up to its flush point or the end of the member.
    std::size_t stop = window_.limit();
    if (stop - pos > left) stop = pos + static_cast<std::size_t>(left);
    const std::size_t start = pos;
    while (pos < stop) {
      if (blockLeft_ == 0) {
        if (!readBlockHeader()) return in_.overrun() ? in_.endStatus() : CodecStatus::corrupt;
        if (in_.overrun()) return in_.endStatus();
        continue;
      }
      BitInput::State st = in_.take();
      std::uint32_t n = blockLeft_;
      bool corrupt = false;
      while (n && pos < stop) {
        // A match takes at most 16 + 16 + 15 bits.
        if (st.count < 48 && !BitInput::refillFast(st)) {
          in_.put(st);
          in_.refill();
          st = in_.take();
          if (in_.overrun()) break;
        }
        --n;
        int used = 0;
        int c = chars_.decode(st.bits, &used);
        st.bits <<= used;
        st.count -= used;
        if (c < 256) {
          if (c < 0) {
            corrupt = true;
            break;
          }
          buf[pos++] = static_cast<std::uint8_t>(c);
          continue;
        }
        const std::size_t len = static_cast<std::size_t>(c - 256 + kMinMatch);
        int p = positions_.decode(st.bits, &used);
        if (p < 0) {
          corrupt = true;
          break;
        }
        st.bits <<= used;
        st.count -= used;
        std::size_t dist = static_cast<std::size_t>(p);
        if (p > 1) {
          dist = (std::size_t(1) << (p - 1)) | static_cast<std::size_t>(st.bits >> (65 - p));
          st.bits <<= p - 1;
          st.count -= p - 1;
        }
        ++dist;
        std::uint8_t* d = buf + pos;
        const std::uint8_t* from = d - dist;
        if (dist >= 16) {
          for (std::size_t k = 0; k < len; k += 16) std::memcpy(d + k, from + k, 16);
        } else if (dist >= 8) {
          for (std::size_t k = 0; k < len; k += 8) std::memcpy(d + k, from + k, 8);
        } else {
          for (std::size_t k = 0; k < len; ++k) d[k] = from[k];
        }
        pos += len;
      }
      blockLeft_ = n;
      in_.put(st);
      if (corrupt) return CodecStatus::corrupt;
      if (in_.overrun()) return in_.endStatus();
    }
    // A match may run past the flush point (the slack holds it) or past the member's end
    // (the stream's last match; what does not belong is dropped).
    if (pos - start > left) pos = start + static_cast<std::size_t>(left);
    left -= pos - start;
    window_.setPos(pos);
    if (!window_.flush()) return CodecStatus::writeFailed;
    pos = window_.pos();
  }
  return CodecStatus::ok;
}

}  // namespace

CodecStatus decodeLh(const LhParams& params, base::ByteReader& in, std::uint64_t packedSize,
                     std::uint64_t originalSize, base::ByteWriter& out, std::uint16_t* crc,
                     DecoderMemory* memory) {
  DecoderMemory local;
  LhDecoder d(params, in, packedSize, out, crc, memory ? *memory : local);
  return d.run(originalSize);
}

}  // namespace lzh::detail
