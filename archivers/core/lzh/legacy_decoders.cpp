// The older methods: -lzs- and -lz5- (LZSS over a small ring with absolute positions) and
// -lh1- (adaptive Huffman over a 4 KiB window). Rare and small, so written for clarity.
#include <vector>

#include "archivers/core/lzh/codec_internal.h"
#include "archivers/core/lzh/huffman_decoder.h"

namespace lzh::detail {
namespace {

// A ring of history that also stages output for the writer.
class RingOutput {
 public:
  RingOutput(std::size_t size, std::size_t start, base::ByteWriter& out, std::uint16_t* crc)
      : ring_(size, ' '), mask_(size - 1), pos_(start & (size - 1)), out_(out), crc_(crc) {
    staged_.reserve(kStage);
  }
  std::vector<std::uint8_t>& ring() { return ring_; }
  std::size_t mask() const { return mask_; }
  std::size_t pos() const { return pos_; }
  inline bool put(std::uint8_t b) {
    ring_[pos_] = b;
    pos_ = (pos_ + 1) & mask_;
    staged_.push_back(b);
    return staged_.size() < kStage || flush();
  }
  bool flush() {
    if (staged_.empty()) return true;
    *crc_ = crc16(*crc_, staged_.data(), staged_.size());
    bool ok = out_.write(staged_.data(), staged_.size());
    staged_.clear();
    return ok;
  }

 private:
  static constexpr std::size_t kStage = 64 * 1024;
  std::vector<std::uint8_t> ring_;
  std::size_t mask_, pos_;
  std::vector<std::uint8_t> staged_;
  base::ByteWriter& out_;
  std::uint16_t* crc_;
};

// Copies `len` bytes from an absolute ring position, byte by byte (the copy may overlap the
// bytes it is writing).
bool copyAbsolute(RingOutput& ring, std::size_t from, std::size_t len, std::uint64_t* left) {
  for (std::size_t k = 0; k < len && *left; ++k, --*left)
    if (!ring.put(ring.ring()[(from + k) & ring.mask()])) return false;
  return true;
}

CodecStatus finish(RingOutput& ring, BitInput& in, CodecStatus s) {
  if (!ring.flush()) return CodecStatus::writeFailed;
  if (s == CodecStatus::ok && in.overrun()) return in.endStatus();
  return s;
}

}  // namespace

// -lzs-: a flag bit; 1 = an 8-bit literal, 0 = an 11-bit ring position and a 4-bit length
// (plus 2). The ring (2 KiB of spaces) starts writing 17 bytes before its end.
CodecStatus decodeLzs(base::ByteReader& input, std::uint64_t packedSize, std::uint64_t originalSize,
                      base::ByteWriter& out, std::uint16_t* crc) {
  BitInput in(input, packedSize);
  RingOutput ring(2048, 2048 - 17, out, crc);
  std::uint64_t left = originalSize;
  while (left) {
    in.refill();
    if (in.overrun()) return finish(ring, in, in.endStatus());
    if (in.get(1)) {
      if (!ring.put(static_cast<std::uint8_t>(in.get(8)))) return CodecStatus::writeFailed;
      --left;
    } else {
      std::size_t from = in.get(11);
      std::size_t len = in.get(4) + 2;
      if (!copyAbsolute(ring, from, len, &left)) return CodecStatus::writeFailed;
    }
  }
  return finish(ring, in, CodecStatus::ok);
}

// -lz5-: a flag byte for every eight items, low bit first; 1 = a literal byte, 0 = two bytes
// holding a 12-bit ring position and a 4-bit length (plus 3). The 4 KiB ring starts with a
// fixed pattern that early matches may refer to, and writing starts 18 bytes before its end.
CodecStatus decodeLz5(base::ByteReader& input, std::uint64_t packedSize, std::uint64_t originalSize,
                      base::ByteWriter& out, std::uint16_t* crc) {
  BitInput in(input, packedSize);
  RingOutput ring(4096, 4096 - 18, out, crc);
  std::vector<std::uint8_t>& r = ring.ring();
  std::size_t at = 0;
  for (int v = 0; v < 256; ++v)
    for (int k = 0; k < 13; ++k) r[at++] = static_cast<std::uint8_t>(v);
  for (int v = 0; v < 256; ++v) r[at++] = static_cast<std::uint8_t>(v);
  for (int v = 255; v >= 0; --v) r[at++] = static_cast<std::uint8_t>(v);
  for (int k = 0; k < 128; ++k) r[at++] = 0;
  for (int k = 0; k < 110; ++k) r[at++] = ' ';
  while (at < r.size()) r[at++] = 0;

  std::uint64_t left = originalSize;
  unsigned flags = 0;
  while (left) {
    if (in.overrun()) return finish(ring, in, in.endStatus());
    if ((flags & 0x100) == 0) flags = in.get(8) | 0xFF00;  // the high byte counts the items
    bool literal = flags & 1;
    flags >>= 1;
    if (literal) {
      if (!ring.put(static_cast<std::uint8_t>(in.get(8)))) return CodecStatus::writeFailed;
      --left;
    } else {
      std::size_t lo = in.get(8), hi = in.get(8);
      std::size_t from = lo | ((hi & 0xF0) << 4);
      std::size_t len = (hi & 0x0F) + 3;
      if (!copyAbsolute(ring, from, len, &left)) return CodecStatus::writeFailed;
    }
  }
  return finish(ring, in, CodecStatus::ok);
}

namespace {

// The adaptive Huffman code of -lh1-: 314 symbols (256 literals, lengths 3 to 60) in a tree
// whose node order is kept sorted by frequency, updated after every symbol.
class AdaptiveTree {
 public:
  static constexpr int kSymbols = 314;
  static constexpr int kNodes = 2 * kSymbols - 1;
  static constexpr int kRoot = kNodes - 1;
  static constexpr unsigned kMaxFreq = 0x8000;

  AdaptiveTree() {
    for (int i = 0; i < kSymbols; ++i) {
      freq_[i] = 1;
      son_[i] = i + kNodes;
      parent_[i + kNodes] = i;
    }
    for (int i = 0, j = kSymbols; j <= kRoot; i += 2, ++j) {
      freq_[j] = freq_[i] + freq_[i + 1];
      son_[j] = i;
      parent_[i] = parent_[i + 1] = j;
    }
    freq_[kNodes] = 0xFFFF;  // sentinel for the reordering scan
    parent_[kRoot] = 0;
  }

  int decode(BitInput& in) {
    int c = son_[kRoot];
    while (c < kNodes) {
      c += static_cast<int>(in.get(1));
      c = son_[c];
    }
    c -= kNodes;
    update(c);
    return c;
  }

 private:
  void rebuild() {
    // Halve the leaf counts, then rebuild the inner nodes in frequency order.
    int j = 0;
    for (int i = 0; i < kNodes; ++i) {
      if (son_[i] >= kNodes) {
        freq_[j] = (freq_[i] + 1) / 2;
        son_[j] = son_[i];
        ++j;
      }
    }
    for (int i = 0, n = kSymbols; n < kNodes; i += 2, ++n) {
      unsigned f = freq_[i] + freq_[i + 1];
      int k = n - 1;
      while (f < freq_[k]) --k;
      ++k;
      for (int m = n; m > k; --m) {
        freq_[m] = freq_[m - 1];
        son_[m] = son_[m - 1];
      }
      freq_[k] = f;
      son_[k] = i;
    }
    for (int i = 0; i < kNodes; ++i) {
      int k = son_[i];
      if (k >= kNodes) {
        parent_[k] = i;
      } else {
        parent_[k] = parent_[k + 1] = i;
      }
    }
  }

  void update(int symbol) {
    if (freq_[kRoot] == kMaxFreq) rebuild();
    int c = parent_[symbol + kNodes];
    do {
      unsigned k = ++freq_[c];
      int l = c + 1;
      if (k > freq_[l]) {
        // Swap c with the last node of lower frequency, keeping the order sorted.
        while (k > freq_[++l]) {
        }
        --l;
        freq_[c] = freq_[l];
        freq_[l] = k;
        int i = son_[c];
        parent_[i] = l;
        if (i < kNodes) parent_[i + 1] = l;
        int j = son_[l];
        son_[l] = i;
        parent_[j] = c;
        if (j < kNodes) parent_[j + 1] = c;
        son_[c] = j;
        c = l;
      }
      c = parent_[c];
    } while (c != 0);
  }

  unsigned freq_[kNodes + 1];
  int parent_[kNodes + kSymbols];
  int son_[kNodes];
};

}  // namespace

// -lh1-: adaptive Huffman literals and lengths; a position's upper six bits by a fixed code
// (lengths 3 to 8), its lower six bits as they are.
CodecStatus decodeLh1(base::ByteReader& input, std::uint64_t packedSize, std::uint64_t originalSize,
                      base::ByteWriter& out, std::uint16_t* crc) {
  BitInput in(input, packedSize);
  RingOutput ring(4096, 0, out, crc);
  std::unique_ptr<AdaptiveTree> tree(new AdaptiveTree);
  std::uint8_t upperLen[64];
  for (int i = 0; i < 64; ++i) upperLen[i] = static_cast<std::uint8_t>(i < 1 ? 3 : i < 4 ? 4 : i < 12 ? 5 : i < 24 ? 6 : i < 48 ? 7 : 8);
  std::unique_ptr<HuffmanDecoder<8, 64>> upper(new HuffmanDecoder<8, 64>);
  upper->build(upperLen, 64);

  std::uint64_t left = originalSize;
  while (left) {
    if (in.overrun()) return finish(ring, in, in.endStatus());
    int c = tree->decode(in);
    if (c < 256) {
      if (!ring.put(static_cast<std::uint8_t>(c))) return CodecStatus::writeFailed;
      --left;
      continue;
    }
    std::size_t len = static_cast<std::size_t>(c - 256 + 3);
    in.refill();
    int hi = upper->decode(in);
    std::size_t dist = (static_cast<std::size_t>(hi) << 6 | in.get(6)) + 1;
    if (!copyAbsolute(ring, ring.pos() - dist, len, &left)) return CodecStatus::writeFailed;
  }
  return finish(ring, in, CodecStatus::ok);
}

}  // namespace lzh::detail
