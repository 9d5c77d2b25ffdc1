#include "archivers/core/lzh/match_finder.h"

#include <cstring>
#include <mutex>

namespace lzh::detail {
namespace {
constexpr std::size_t kRead = 1 << 20;

// Length of the common prefix of a and b, up to limit; eight bytes at a time. The buffer
// has 8 bytes of padding past its data, so the last word read stays inside it.
inline std::size_t commonLength(const std::uint8_t* a, const std::uint8_t* b, std::size_t limit) {
  std::size_t len = 0;
  while (len < limit) {
    std::uint64_t x, y;
    std::memcpy(&x, a + len, 8);
    std::memcpy(&y, b + len, 8);
    std::uint64_t diff = x ^ y;
    if (diff) {
      len += static_cast<std::size_t>(__builtin_ctzll(diff)) >> 3;
      return len < limit ? len : limit;
    }
    len += 8;
  }
  return limit;
}
}

MatchWindow::MatchWindow(int dictBits, int hashBits, bool sized)
    : dictBits_(dictBits),
      hashBits_(hashBits),
      window_(std::size_t(1) << dictBits),
      sized_(sized),
      head_(zeroed<std::uint64_t>(std::size_t(1) << hashBits)),
      head3_(zeroed<std::uint64_t>(std::size_t(1) << kHash3Bits)) {}

void MatchWindow::start(base::ByteReader& in, std::size_t length) {
  in_ = &in;
  // A gap of more than a window after the last stream's bytes: no candidate from it passes
  // the distance checks.
  base_ += end_ + window_ + kMaxMatch;
  cur_ = end_ = 0;
  eof_ = failed_ = false;
  // Whatever the tables hold now lies out of reach, so growing them loses nothing.
  if (!sized_) length = 0;
  const std::size_t full = window_ + kRead + kMaxMatch;
  std::size_t want = length && length + kMaxMatch < full ? length + kMaxMatch : full;
  if (want > size_) {
    std::size_t n = 4096;
    while (n < want) n <<= 1;
    size_ = n < full ? n : full;
    buf_ = zeroed<std::uint8_t>(size_ + 8);
  }
  std::size_t slots = 64;
  while (slots < window_ && (!length || slots < length)) slots <<= 1;
  if (slots > slots_) {
    slots_ = slots;
    slotMask_ = slots - 1;
    prev_ = zeroed<std::uint64_t>(slots);
    tree_.reset();
    if (treeMade_) tree_ = zeroed<std::uint64_t>(2 * slots);
  }
}

bool MatchWindow::fill() {
  if (eof_ || end_ - cur_ >= kMaxMatch) return !failed_;
  if (end_ + kMaxMatch > size_) {
    // Keep one window of history before the cursor.
    std::size_t keep = cur_ < window_ ? cur_ : window_;
    std::size_t from = cur_ - keep;
    std::memmove(buf_.get(), buf_.get() + from, end_ - from);
    base_ += from;
    cur_ -= from;
    end_ -= from;
  }
  while (!eof_ && end_ - cur_ < kMaxMatch) {
    std::size_t want = size_ - end_;
    std::size_t got = in_->read(buf_.get() + end_, want);
    if (got == 0) {
      eof_ = true;
      failed_ = in_->failed();
      break;
    }
    end_ += got;
  }
  std::memset(buf_.get() + end_, 0, 8);
  return !failed_;
}

Match MatchWindow::longest(int depth, std::size_t nice) const {
  Match best{0, 0};
  std::size_t avail = end_ - cur_;
  if (avail < kMinMatch) return best;
  std::size_t maxLen = avail < kMaxMatch ? avail : kMaxMatch;
  if (nice > maxLen) nice = maxLen;
  const std::uint8_t* here = buf_.get() + cur_;
  std::uint64_t pos = base_ + cur_;
  std::uint64_t lowest = pos > window_ ? pos - window_ : 0;
  std::size_t bestLen = kMinMatch - 1;
  std::uint64_t near = head3_[hash3At(cur_)];
  if (near < pos && near >= lowest) {
    const std::uint8_t* there = buf_.get() + (near - base_);
    std::size_t len = commonLength(there, here, maxLen);
    if (len >= kMinMatch) {
      bestLen = len;
      best = {static_cast<std::uint32_t>(len), static_cast<std::uint32_t>(pos - near)};
      if (len >= nice) return best;
    }
  }
  if (avail < 4) return best;
  std::uint64_t cand = head_[hash4At(cur_)];
  while (depth-- > 0 && cand < pos && cand >= lowest) {
    const std::uint8_t* there = buf_.get() + (cand - base_);
    if (there[bestLen] == here[bestLen] && there[0] == here[0]) {
      std::size_t len = commonLength(there, here, maxLen);
      if (len > bestLen) {
        bestLen = len;
        best = {static_cast<std::uint32_t>(len), static_cast<std::uint32_t>(pos - cand)};
        if (len >= nice) break;
      }
    }
    cand = prev_[cand & slotMask_];
  }
  return best;
}

int MatchWindow::treeStep(int depth, Match* out, int cap) {
  const std::uint64_t none = ~std::uint64_t(0) >> 1;
  if (!treeMade_) {
    tree_ = zeroed<std::uint64_t>(2 * slots_);
    treeMade_ = true;
  }
  std::size_t avail = end_ - cur_;
  if (avail < kMinMatch) {
    ++cur_;
    return 0;
  }
  const std::size_t limit = avail < kMaxMatch ? avail : kMaxMatch;
  const std::uint8_t* here = buf_.get() + cur_;
  const std::uint64_t pos = base_ + cur_;
  std::uint32_t h = hashAt(cur_);
  std::uint64_t cand = head_[h];
  head_[h] = pos;
  // The new node becomes the root; the old tree splits into its smaller and larger halves.
  std::uint64_t* smaller = &tree_[2 * (pos & slotMask_)];
  std::uint64_t* larger = smaller + 1;
  std::size_t smallerLen = 0, largerLen = 0, best = kMinMatch - 1;
  int n = 0;
  for (;;) {
    std::uint64_t delta = pos - cand;  // wraps to huge for "none"; an empty slot (0) is far back
    if (depth-- <= 0 || delta >= window_) {
      *smaller = *larger = none;
      break;
    }
    std::uint64_t* node = &tree_[2 * (cand & slotMask_)];
    const std::uint8_t* there = here - delta;
    std::size_t len = smallerLen < largerLen ? smallerLen : largerLen;
    len += commonLength(there + len, here + len, limit - len);
    if (len > best) {
      best = len;
      if (out) {
        Match m{static_cast<std::uint32_t>(len), static_cast<std::uint32_t>(delta)};
        if (n < cap) out[n++] = m;
        else out[n - 1] = m;
      }
      if (len == limit) {
        // Same bytes as far as we look: the old node's subtrees become ours.
        *smaller = node[0];
        *larger = node[1];
        break;
      }
    }
    if (there[len] < here[len]) {
      *smaller = cand;
      smaller = node + 1;
      cand = *smaller;
      smallerLen = len;
    } else {
      *larger = cand;
      larger = node;
      cand = *larger;
      largerLen = len;
    }
  }
  ++cur_;
  return n;
}

}  // namespace lzh::detail

namespace lzh {

EncoderState::EncoderState() = default;
EncoderState::~EncoderState() = default;

detail::MatchWindow& EncoderState::window(int dictBits, int hashBits) {
  for (auto& w : windows_)
    if (w->dictBits() == dictBits && w->hashBits() == hashBits) return *w;
  windows_.push_back(std::make_unique<detail::MatchWindow>(dictBits, hashBits, sizedTables));
  return *windows_.back();
}

}  // namespace lzh

namespace lzh {
namespace {
// Enough for the threads of an add with some to spare; a kept state holds about 1 MiB.
constexpr std::size_t kKeptStates = 4;
constexpr std::size_t kKeptBytes = 2u << 20;

std::mutex keptMutex;
std::vector<std::unique_ptr<EncoderState>>& keptStates() {
  static auto* kept = new std::vector<std::unique_ptr<EncoderState>>();  // never destroyed: no order at exit
  return *kept;
}
}  // namespace

std::size_t EncoderState::bytesHeld() const {
  std::size_t n = 0;
  for (const auto& w : windows_) n += w->bytesHeld();
  return n;
}

std::unique_ptr<EncoderState> takeEncoderState() {
  {
    std::lock_guard<std::mutex> lock(keptMutex);
    auto& kept = keptStates();
    if (!kept.empty()) {
      std::unique_ptr<EncoderState> s = std::move(kept.back());
      kept.pop_back();
      return s;
    }
  }
  return std::make_unique<EncoderState>();
}

void keepEncoderState(std::unique_ptr<EncoderState> state) {
  if (!state || !state->sizedTables || state->bytesHeld() > kKeptBytes) return;
  std::lock_guard<std::mutex> lock(keptMutex);
  auto& kept = keptStates();
  if (kept.size() < kKeptStates) kept.push_back(std::move(state));
}

}  // namespace lzh
