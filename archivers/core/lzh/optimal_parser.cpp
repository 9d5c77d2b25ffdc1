#include "archivers/core/lzh/optimal_parser.h"

#include <algorithm>
#include <vector>

#include "archivers/core/lzh/block_writer.h"
#include "archivers/core/lzh/codec_internal.h"
#include "archivers/core/lzh/match_finder.h"
#include "archivers/core/lzh/segments.h"
#include "archivers/core/worker_pool.h"

namespace lzh::detail {
namespace {

// Input parsed at a time: its matches are kept so that each re-parse costs no searching.
constexpr std::size_t kSegment = 256 * 1024;
constexpr std::size_t kNice = 192;
// At most this many candidates per position, and this many in a segment before positions
// keep only their longest: a segment's memory stays near 12 MiB whatever the input.
constexpr int kMatchesPerPosition = 24;
constexpr std::size_t kCandidateBudget = std::size_t(3) << 19;
// Threads for a long member: each holds a segment's working memory.
constexpr unsigned kMaxThreads = 3;
// Blocks start as pieces of this many symbols and merge while one table beats two.
constexpr std::size_t kPiece = 512;
// A symbol the statistics have not seen yet costs this much more than their rarest one.
constexpr int kUnseenPenalty = 2;

struct Cand {
  std::uint16_t length;
  std::uint16_t distance;  // minus one
};

struct Costs {
  std::uint32_t chars[kCharCodes];
  std::uint32_t positions[kMaxPositionCodes];
  inline std::uint32_t distance(unsigned d) const {
    int p = positionCode(d);
    return positions[p] + (p > 1 ? p - 1 : 0);
  }
};

// Costs in bits from the lengths a block with these statistics would be written with. A
// symbol the block does not use yet is priced a little above its rarest neighbours.
void costsFrom(const BlockStats& s, int positionCodes, Costs* c) {
  std::uint8_t charLen[kCharCodes], posLen[kMaxPositionCodes];
  blockLengths(s, positionCodes, charLen, posLen);
  int maxChar = 1, maxPos = 1;
  for (int i = 0; i < kCharCodes; ++i) maxChar = std::max<int>(maxChar, charLen[i]);
  for (int i = 0; i < positionCodes; ++i) maxPos = std::max<int>(maxPos, posLen[i]);
  for (int i = 0; i < kCharCodes; ++i) c->chars[i] = charLen[i] ? charLen[i] : (s.chars[i] ? 1 : maxChar + kUnseenPenalty);
  for (int i = 0; i < kMaxPositionCodes; ++i)
    c->positions[i] = i >= positionCodes ? 1000 : posLen[i] ? posLen[i] : (s.positions[i] ? 1 : maxPos + kUnseenPenalty);
}

class OptimalEncoder {
 public:
  OptimalEncoder(const LhParams& p, const ParseTuning& t, EncoderState& state, BitOutput& out)
      : p_(p), t_(t), w_(state.window(p.dictBits, 16)), out_(out) {}

  // Encodes one segment (segments.h); false once the output is over its limit or failed.
  bool encode(const SegmentInput& input);

 private:
  bool gather(std::size_t left);
  void greedy(std::size_t a, std::size_t b, std::vector<LzSymbol>* syms) const;
  void parse(std::size_t a, std::size_t b, const Costs& costs, std::vector<LzSymbol>* syms);
  void encodeSegment();
  void bestBlock(std::size_t a, std::size_t b, std::vector<LzSymbol> syms);

  LhParams p_;
  ParseTuning t_;
  MatchWindow& w_;
  BitOutput& out_;
  std::vector<std::uint8_t> seg_;
  std::vector<std::uint32_t> start_;  // first candidate of each position; one extra at the end
  std::vector<Cand> cands_;
  std::vector<std::uint32_t> cost_;
  std::vector<Cand> from_;
};

// Reads the next segment, finding every useful match at each position.
// `left`: bytes of the input still to come.
bool OptimalEncoder::gather(std::size_t left) {
  seg_.clear();
  start_.clear();
  cands_.clear();
  // Reserved whole, so that growth never doubles what the budget allows; no more than the
  // input can fill, so that a small member costs no buffers of a whole segment.
  const std::size_t n = std::min(kSegment, left);
  seg_.reserve(n);
  start_.reserve(n + 1);
  cands_.reserve(std::min(kCandidateBudget + n, n * kMatchesPerPosition));
  std::size_t skipping = 0;
  Match found[kMatchesPerPosition];
  while (seg_.size() < kSegment) {
    w_.fill();  // reads memory: cannot fail
    if (w_.atEnd()) break;
    start_.push_back(static_cast<std::uint32_t>(cands_.size()));
    seg_.push_back(w_.cursor()[0]);
    if (skipping) {
      // Inside a long match: taking it whole is as good as anything; matches found here
      // are not kept.
      --skipping;
      w_.treeSkip(t_.depth);
    } else {
      int n = w_.treeMatches(t_.depth, found, kMatchesPerPosition);
      // Past the budget, only the longest match of a position is kept.
      int k = cands_.size() < kCandidateBudget || n == 0 ? 0 : n - 1;
      for (; k < n; ++k)
        cands_.push_back({static_cast<std::uint16_t>(found[k].length), static_cast<std::uint16_t>(found[k].distance - 1)});
      if (n && found[n - 1].length >= kNice) skipping = found[n - 1].length - 1;
    }
  }
  start_.push_back(static_cast<std::uint32_t>(cands_.size()));
  return !seg_.empty();
}

// Longest match everywhere: the first statistics the costs come from.
void OptimalEncoder::greedy(std::size_t a, std::size_t b, std::vector<LzSymbol>* syms) const {
  syms->clear();
  std::size_t i = a;
  while (i < b) {
    std::uint32_t s = start_[i], e = start_[i + 1];
    if (e > s) {
      const Cand& c = cands_[e - 1];
      std::size_t len = std::min<std::size_t>(c.length, b - i);
      if (len >= kMinMatch) {
        syms->push_back({static_cast<std::uint16_t>(256 + len - kMinMatch), c.distance});
        i += len;
        continue;
      }
    }
    syms->push_back({seg_[i], 0});
    ++i;
  }
}

// Cheapest path from a to b under the given costs (shortest path over the positions).
void OptimalEncoder::parse(std::size_t a, std::size_t b, const Costs& costs, std::vector<LzSymbol>* syms) {
  std::size_t n = b - a;
  cost_.assign(n + 1, ~std::uint32_t(0));
  from_.resize(n + 1);
  cost_[0] = 0;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t here = cost_[i];
    std::uint32_t lit = here + costs.chars[seg_[a + i]];
    if (lit < cost_[i + 1]) {
      cost_[i + 1] = lit;
      from_[i + 1] = {1, 0};
    }
    std::size_t room = n - i;
    std::size_t done = kMinMatch - 1;
    for (std::uint32_t k = start_[a + i]; k < start_[a + i + 1] && done < room; ++k) {
      const Cand& c = cands_[k];
      std::size_t top = std::min<std::size_t>(c.length, room);
      std::uint32_t base = here + costs.distance(c.distance);
      for (std::size_t len = done + 1; len <= top; ++len) {
        std::uint32_t v = base + costs.chars[256 + len - kMinMatch];
        if (v < cost_[i + len]) {
          cost_[i + len] = v;
          from_[i + len] = {static_cast<std::uint16_t>(len), c.distance};
        }
      }
      if (top > done) done = top;
    }
  }
  // Walk back, then reverse into symbols.
  syms->clear();
  std::size_t i = n;
  while (i > 0) {
    const Cand& f = from_[i];
    if (f.length == 1)
      syms->push_back({seg_[a + i - 1], 0});
    else
      syms->push_back({static_cast<std::uint16_t>(256 + f.length - kMinMatch), f.distance});
    i -= f.length;
  }
  std::reverse(syms->begin(), syms->end());
}

std::size_t inputLength(const LzSymbol* s, std::size_t n) {
  std::size_t len = 0;
  for (std::size_t i = 0; i < n; ++i) len += s[i].code < 256 ? 1 : s[i].code - 256 + kMinMatch;
  return len;
}

BlockStats statsOf(const LzSymbol* s, std::size_t n) {
  BlockStats st;
  for (std::size_t i = 0; i < n; ++i) st.add(s[i]);
  return st;
}

// Re-parses one block by its own costs a few times and writes the cheapest version.
void OptimalEncoder::bestBlock(std::size_t a, std::size_t b, std::vector<LzSymbol> best) {
  BlockStats st = statsOf(best.data(), best.size());
  std::uint64_t bestBits = blockBits(st, p_.positionCodes, p_.positionBits);
  std::vector<LzSymbol> trial;
  for (int iter = 0; iter < t_.blockPasses; ++iter) {
    Costs c;
    costsFrom(st, p_.positionCodes, &c);
    parse(a, b, c, &trial);
    if (trial.size() > kMaxBlockSymbols) break;
    st = statsOf(trial.data(), trial.size());
    std::uint64_t bits = blockBits(st, p_.positionCodes, p_.positionBits);
    if (bits >= bestBits) break;
    bestBits = bits;
    best.swap(trial);
  }
  writeBlock(out_, best.data(), best.size(), p_.positionCodes, p_.positionBits);
}

void OptimalEncoder::encodeSegment() {
  const std::size_t n = seg_.size();
  // Whole-segment passes: greedy statistics, then parses by the costs they give.
  std::vector<LzSymbol> syms;
  greedy(0, n, &syms);
  for (int iter = 0; iter < t_.segmentPasses; ++iter) {
    Costs c;
    costsFrom(statsOf(syms.data(), syms.size()), p_.positionCodes, &c);
    parse(0, n, c, &syms);
  }

  // Block splitting: pieces merge, best saving first, while one table beats two.
  struct Group {
    std::size_t first, count;
    BlockStats stats;
    std::uint64_t bits;
  };
  std::vector<Group> groups;
  for (std::size_t i = 0; i < syms.size(); i += kPiece) {
    Group g;
    g.first = i;
    g.count = std::min(kPiece, syms.size() - i);
    g.stats = statsOf(syms.data() + i, g.count);
    g.bits = blockBits(g.stats, p_.positionCodes, p_.positionBits);
    groups.push_back(g);
  }
  std::vector<std::int64_t> saving(groups.size(), 0);
  auto evaluate = [&](std::size_t k) {  // saving of merging k and k + 1
    if (k + 1 >= groups.size() || groups[k].count + groups[k + 1].count > kMaxBlockSymbols) return std::int64_t(-1);
    BlockStats m = groups[k].stats;
    m.add(groups[k + 1].stats);
    return static_cast<std::int64_t>(groups[k].bits + groups[k + 1].bits) -
           static_cast<std::int64_t>(blockBits(m, p_.positionCodes, p_.positionBits));
  };
  for (std::size_t k = 0; k < groups.size(); ++k) saving[k] = evaluate(k);
  for (;;) {
    std::size_t bestK = 0;
    std::int64_t bestSave = 0;
    for (std::size_t k = 0; k + 1 < groups.size(); ++k)
      if (saving[k] > bestSave) {
        bestSave = saving[k];
        bestK = k;
      }
    if (bestSave <= 0) break;
    Group& g = groups[bestK];
    g.stats.add(groups[bestK + 1].stats);
    g.count += groups[bestK + 1].count;
    g.bits = blockBits(g.stats, p_.positionCodes, p_.positionBits);
    groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(bestK) + 1);
    saving.erase(saving.begin() + static_cast<std::ptrdiff_t>(bestK) + 1);
    saving[bestK] = evaluate(bestK);
    if (bestK > 0) saving[bestK - 1] = evaluate(bestK - 1);
  }

  std::size_t pos = 0;
  for (const Group& g : groups) {
    std::size_t len = inputLength(syms.data() + g.first, g.count);
    bestBlock(pos, pos + len, std::vector<LzSymbol>(syms.begin() + static_cast<std::ptrdiff_t>(g.first),
                                                    syms.begin() + static_cast<std::ptrdiff_t>(g.first + g.count)));
    pos += len;
    if (out_.overLimit() || out_.failed()) return;
  }
}

bool OptimalEncoder::encode(const SegmentInput& input) {
  base::MemoryReader reader(input.bytes);
  w_.start(reader, input.bytes.size());
  // The history only feeds the tree.
  for (std::size_t i = 0; i < input.history; ++i) {
    w_.fill();
    w_.treeSkip(t_.depth);
  }
  std::size_t left = input.bytes.size() - input.history;
  while (gather(left)) {
    left -= seg_.size();
    encodeSegment();
    if (out_.overLimit() || out_.failed()) return false;
  }
  return true;
}

}  // namespace

EncodeResult encodeOptimal(const LhParams& p, const ParseTuning& tuning, base::ByteReader& in, base::ByteWriter& out,
                           std::uint64_t limit, EncoderState& state, unsigned threads, std::size_t segment,
                           archivers::WorkerPool* pool) {
  if (threads == 0 || threads > kMaxThreads) threads = std::min(kMaxThreads, archivers::WorkerPool::defaultThreads());
  SegmentPlan plan{segment && segment < kSegment ? segment : kSegment, std::size_t(1) << p.dictBits, threads, pool};
  return encodeInSegments(in, out, limit, plan, state, [&](EncoderState& st, const SegmentInput& input, BitOutput& bits) {
    OptimalEncoder e(p, tuning, st, bits);
    return e.encode(input);
  });
}

}  // namespace lzh::detail
