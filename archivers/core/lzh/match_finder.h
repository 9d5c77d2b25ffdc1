#pragma once
// Input window and hash-chain match finder shared by both encoder efforts. The input sits in
// one flat buffer whose front keeps the last window's worth of history; positions in the
// chains are absolute offsets, so sliding the buffer never rewrites them. One window serves
// stream after stream (start()): offsets keep growing, so whatever the chains hold from an
// earlier stream lies out of reach and nothing needs clearing.
//
// Tables start zeroed, and zero is an empty slot: the first stream starts more than a window
// past offset 0, so no walk ever takes 0 for a candidate. The buffer and the tables indexed
// by position are sized by the stream (start()'s length): a stream of n bytes cannot have two
// positions on one slot of a table of n slots or more, so a member of a few bytes costs a
// few pages, and the output is the one full-sized tables give.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "archivers/core/lzh/codec.h"
#include "archivers/core/lzh/lh_format.h"

namespace lzh::detail {

struct Match {
  std::uint32_t length;
  std::uint32_t distance;  // 1-based
};

class MatchWindow {
 public:
  MatchWindow(int dictBits, int hashBits, bool sized = true);
  // Begins a new stream read from `in`, of `length` bytes (0: not known, so full-sized
  // tables).
  void start(base::ByteReader& in, std::size_t length = 0);
  int dictBits() const { return dictBits_; }
  std::size_t bytesHeld() const {
    return ((std::size_t(1) << hashBits_) + (std::size_t(1) << kHash3Bits) + (treeMade_ ? 3 : 1) * slots_) * 8 + size_;
  }
  int hashBits() const { return hashBits_; }

  // Makes at least kMaxMatch bytes of lookahead available at the cursor unless the input
  // ends first. Returns false on a read error.
  bool fill();
  // Bytes available from the cursor on.
  std::size_t lookahead() const { return end_ - cur_; }
  bool atEnd() const { return eof_ && cur_ == end_; }
  const std::uint8_t* cursor() const { return buf_.get() + cur_; }

  // Inserts the cursor position into the chains and moves on by one.
  inline void insertAndAdvance() {
    if (end_ - cur_ >= kMinMatch) insert(cur_);
    ++cur_;
  }
  inline void skip(std::size_t n) {
    while (n--) insertAndAdvance();
  }
  // Longest match at the cursor (without inserting it), walking at most `depth` links and
  // stopping once `nice` bytes match. length 0 when none of kMinMatch bytes or more exists.
  Match longest(int depth, std::size_t nice) const;
  // The binary-tree finder (the maximum effort's; don't mix with the chains above): each
  // call inserts the cursor position into the tree, advances by one and returns the matches
  // found there as all() does. Positions sort by their following bytes, so a walk of a few
  // dozen nodes finds what a long chain walk would.
  int treeMatches(int depth, Match* out, int cap) { return treeStep(depth, out, cap); }
  void treeSkip(int depth) { treeStep(depth, nullptr, 0); }

 private:
  inline std::uint32_t hashAt(std::size_t i) const {
    const std::uint8_t* p = buf_.get() + i;
    std::uint32_t v = (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
    return (v * 2654435761u) >> (32 - hashBits_);
  }
  // The chains link positions with equal four-byte hashes (far fewer false candidates than
  // three bytes would give); three-byte matches come from a table of last occurrences.
  inline std::uint32_t hash4At(std::size_t i) const {
    std::uint32_t v;
    std::memcpy(&v, buf_.get() + i, 4);
    return (v * 2654435761u) >> (32 - hashBits_);
  }
  inline std::uint32_t hash3At(std::size_t i) const {
    const std::uint8_t* p = buf_.get() + i;
    return ((std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]) * 2654435761u) >> (32 - kHash3Bits);
  }
  inline void insert(std::size_t i) {
    std::uint64_t abs = base_ + i;
    head3_[hash3At(i)] = abs;
    if (end_ - i < 4) return;
    std::uint32_t h = hash4At(i);
    prev_[abs & slotMask_] = head_[h];
    head_[h] = abs;
  }
  static constexpr int kHash3Bits = 14;

  int treeStep(int depth, Match* out, int cap);

  struct Free {
    void operator()(void* p) const { std::free(p); }
  };
  template <typename T>
  using Table = std::unique_ptr<T[], Free>;
  // calloc: large tables come as fresh pages, zeroed by the system only where touched.
  template <typename T>
  static Table<T> zeroed(std::size_t n) {
    void* p = std::calloc(n, sizeof(T));
    if (!p) throw std::bad_alloc();
    return Table<T>(static_cast<T*>(p));
  }

  base::ByteReader* in_ = nullptr;
  int dictBits_, hashBits_;
  std::size_t window_;
  std::size_t slots_ = 0, slotMask_ = 0;  // prev_ and tree_ (two per slot): a power of two, up to window_
  std::size_t size_ = 0;                  // buf_'s bytes, without its padding
  bool sized_, treeMade_ = false;
  Table<std::uint8_t> buf_;
  Table<std::uint64_t> head_, prev_, head3_;
  Table<std::uint64_t> tree_;
  std::uint64_t base_ = 0;    // offset of buf_[0]
  std::size_t cur_ = 0, end_ = 0;
  bool eof_ = false, failed_ = false;
};

}  // namespace lzh::detail
