// -lh4- to -lh7-: blocks of static Huffman codes over an LZ77 window.
#include <algorithm>
#include <cstring>

#include "archivers/core/lzh/codec_internal.h"
#include "archivers/core/lzh/decoder_memory.h"
#include "archivers/core/lzh/lh_block.h"
#include "archivers/core/lzh/lh_chunks.h"
#include "archivers/core/plain_loop.h"

namespace lzh::detail {
namespace {

// Whatever the label says, the window is the largest one the format can address: archives
// exist whose -lh5-/-lh6- members reach further back than their nominal window, and the
// extra 56 KiB of history costs nothing measurable.
constexpr std::size_t kHistory = std::size_t(1) << 16;

// The loops over every byte of a match or a chunk (see plain_loop.h; their tracing was a third
// of a long member's decoding).

KELDORA_PLAIN_LOOP void copyMatch16(std::uint8_t* d, const std::uint8_t* from, std::size_t len) {
  for (std::size_t k = 0; k < len; k += 16) std::memcpy(d + k, from + k, 16);
}
KELDORA_PLAIN_LOOP void copyMatch8(std::uint8_t* d, const std::uint8_t* from, std::size_t len) {
  for (std::size_t k = 0; k < len; k += 8) std::memcpy(d + k, from + k, 8);
}
// A match closer than 8 bytes repeats its first `dist` bytes: once those are there, every copy
// of what is already there doubles it (a run of one byte is the common case).
KELDORA_PLAIN_LOOP void copyMatch1(std::uint8_t* d, const std::uint8_t* from, std::size_t len) {
  const std::size_t dist = static_cast<std::size_t>(d - from);
  std::size_t have = std::min(dist, len);
  for (std::size_t k = 0; k < have; ++k) d[k] = from[k];
  while (have < len) {
    const std::size_t n = std::min(have, len - have);
    std::memcpy(d + have, d, n);
    have += n;
  }
}
KELDORA_PLAIN_LOOP void symbolsToBytes(std::uint8_t* to, const std::uint32_t* s, std::size_t n, const std::uint8_t* byteOf) {
  for (std::size_t i = 0; i < n; ++i) to[i] = byteOf[s[i]];
}

class LhDecoder {
 public:
  LhDecoder(const LhParams& p, base::ByteReader& in, std::uint64_t packedSize, base::ByteWriter& out,
            std::uint16_t* crc, DecoderMemory& mem)
      : params_(p), in_(in, packedSize, mem.inputBuffer()), window_(kHistory, ' ', out, crc, mem.window) {}

  void takeChunksFrom(LhChunkFeed* feed) { feed_ = feed; }
  // Starting inside a stream (see decodeLhRange).
  void startAt(const std::uint8_t* window, std::uint64_t startBit, std::uint64_t stopBit, LhRun* record) {
    window_.presetHistory(window + kLhWindow - kHistory);
    in_.skipTo(startBit);
    stopBit_ = stopBit;
    record_ = record;
  }
  CodecStatus run(std::uint64_t originalSize);

 private:
  bool readBlockHeader() { return detail::readBlockHeader(in_, params_, tables_, blockLeft_); }
  bool startChunk(std::size_t pos);
  std::size_t putChunk(std::uint8_t* to, std::size_t room);
  // The chunk's markers are all replaced and its plain bytes (`rest` or fewer) can go to the
  // writer at once, with the CRC worked out on the worker.
  bool plainFits(std::uint64_t rest) const {
    return chunkDone_ == chunk_->markedEnd - chunk_->markedBegin && !chunk_->plain.empty() &&
           chunk_->plain.size() <= rest;
  }

  LhParams params_;
  BitInput in_;
  OutputWindow window_;
  LhTables tables_;
  HuffmanDecoder<10, kCharCodes>& chars_ = tables_.chars;
  HuffmanDecoder<8, kMaxPositionCodes>& positions_ = tables_.positions;
  std::uint32_t blockLeft_ = 0;

  // A chunk decoded elsewhere, being copied in.
  LhChunkFeed* feed_ = nullptr;
  std::uint64_t stopBit_ = 0;
  LhRun* record_ = nullptr;
  LhChunk* chunk_ = nullptr;
  std::size_t chunkDone_ = 0;
  std::unique_ptr<std::uint8_t[]> symbolBytes_;  // each symbol's byte: itself, then the window
};

// At a block start: takes the chunk that starts here, if there is one.
bool LhDecoder::startChunk(std::size_t pos) {
  chunk_ = feed_->at(in_.bitPosition());
  if (!chunk_) return false;
  if (!symbolBytes_) {
    symbolBytes_.reset(new std::uint8_t[256 + kLhWindow]);
    for (unsigned b = 0; b < 256; ++b) symbolBytes_[b] = static_cast<std::uint8_t>(b);
  }
  std::memcpy(symbolBytes_.get() + 256, window_.data() + pos - kLhWindow, kLhWindow);
  chunkDone_ = 0;
  return true;
}

// Copies the chunk's next bytes; the stream continues after it once all are there.
std::size_t LhDecoder::putChunk(std::uint8_t* to, std::size_t room) {
  const std::size_t marked = chunk_->markedEnd - chunk_->markedBegin;
  std::size_t n = 0;
  if (chunkDone_ < marked) {
    const std::uint32_t* s = chunk_->marked.get() + chunk_->markedBegin + chunkDone_;
    n = std::min(room, marked - chunkDone_);
    symbolsToBytes(to, s, n, symbolBytes_.get());
  } else {
    n = std::min(room, chunk_->plain.size() - (chunkDone_ - marked));
    if (n) std::memcpy(to, chunk_->plain.data() + (chunkDone_ - marked), n);
  }
  chunkDone_ += n;
  if (chunkDone_ == marked + chunk_->plain.size()) {
    in_.skipTo(chunk_->stopBit);
    chunk_ = nullptr;
  }
  return n;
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
    bool stopHere = false, writePlain = false;
    while (pos < stop) {
      if (blockLeft_ == 0) {
        if (record_) {
          record_->boundaryBit = in_.bitPosition();
          record_->boundaryOut = originalSize - left + (pos - start);
          if (record_->boundaryBit >= stopBit_) {
            stopHere = true;
            break;
          }
        }
        if (chunk_ || (feed_ && startChunk(pos))) {
          if (plainFits(left - (pos - start))) {
            writePlain = true;
            break;
          }
          pos += putChunk(buf + pos, stop - pos);
          continue;
        }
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
          copyMatch16(d, from, len);
        } else if (dist >= 8) {
          copyMatch8(d, from, len);
        } else {
          copyMatch1(d, from, len);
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
    if (writePlain) {
      if (!window_.writeThrough(chunk_->plain.data(), chunk_->plain.size(), chunk_->plainCrc))
        return CodecStatus::writeFailed;
      left -= chunk_->plain.size();
      in_.skipTo(chunk_->stopBit);
      chunk_ = nullptr;
    }
    pos = window_.pos();
    if (stopHere) break;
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

LhRun decodeLhRange(const LhParams& params, const std::uint8_t* data, std::size_t size, const std::uint8_t* window,
                    std::uint64_t startBit, std::uint64_t stopBit, base::ByteWriter& out, DecoderMemory* memory) {
  LhRun record;
  record.boundaryBit = startBit;
  DecoderMemory local;
  base::MemoryReader in(data, size);
  LhDecoder d(params, in, size, out, nullptr, memory ? *memory : local);
  d.startAt(window, startBit, stopBit, &record);
  record.status = d.run(UINT64_MAX);
  return record;
}

CodecStatus decodeLhWithFeed(const LhParams& params, base::ByteReader& in, std::uint64_t packedSize,
                             std::uint64_t originalSize, base::ByteWriter& out, std::uint16_t* crc,
                             DecoderMemory* memory, LhChunkFeed& feed) {
  DecoderMemory local;
  LhDecoder d(params, in, packedSize, out, crc, memory ? *memory : local);
  d.takeChunksFrom(&feed);
  return d.run(originalSize);
}

}  // namespace lzh::detail
