#include "archivers/core/lzh/huffman_encoder.h"

#include <algorithm>

#include "archivers/core/lzh/lh_format.h"

namespace lzh::detail {
namespace {

// The largest alphabet; the tables live on the stack, as a block costs many of these.
constexpr int kMaxSymbols = kCharCodes;

}  // namespace

int buildCodeLengths(const std::uint32_t* freq, int n, int maxBits, std::uint8_t* lengths) {
  // Ascending by frequency; ties by symbol keep the result deterministic. Both go into one key,
  // so the sort compares plain integers.
  std::uint64_t order[kMaxSymbols];
  int m = 0;
  for (int i = 0; i < n; ++i) {
    lengths[i] = 0;
    if (freq[i]) order[m++] = std::uint64_t(freq[i]) << 32 | std::uint32_t(i);
  }
  if (m < 2) return m;
  std::sort(order, order + m);

  // Two-queue Huffman: leaves in order, internal nodes as they are made (already sorted).
  std::uint64_t weight[2 * kMaxSymbols - 1];
  int parent[2 * kMaxSymbols - 1];
  std::fill(parent, parent + 2 * m - 1, -1);
  for (int i = 0; i < m; ++i) weight[i] = order[i] >> 32;
  int leaf = 0, inner = m, made = m;
  auto pick = [&]() {
    if (leaf < m && (inner >= made || weight[leaf] <= weight[inner])) return leaf++;
    return inner++;
  };
  while (made < 2 * m - 1) {
    int a = pick(), b = pick();
    weight[made] = weight[a] + weight[b];
    parent[a] = parent[b] = made;
    ++made;
  }
  int depth[2 * kMaxSymbols - 1];
  depth[2 * m - 2] = 0;
  for (int i = 2 * m - 3; i >= 0; --i) depth[i] = depth[parent[i]] + 1;

  // Count leaves per length, fold the ones past maxBits in, then restore Kraft's equality by
  // lengthening the shortest codes that can give way.
  int count[64] = {};
  for (int i = 0; i < m; ++i) ++count[std::min(depth[i], maxBits)];
  std::uint64_t kraft = 0;
  for (int len = 1; len <= maxBits; ++len) kraft += std::uint64_t(count[len]) << (maxBits - len);
  const std::uint64_t full = std::uint64_t(1) << maxBits;
  while (kraft > full) {
    --count[maxBits];
    for (int len = maxBits - 1; len >= 1; --len) {
      if (count[len]) {
        --count[len];
        count[len + 1] += 2;
        break;
      }
    }
    --kraft;
  }
  // Most frequent symbols take the shortest codes.
  int at = m - 1;
  for (int len = 1; len <= maxBits; ++len)
    for (int k = 0; k < count[len]; ++k) lengths[order[at--] & 0xFFFFFFFFu] = static_cast<std::uint8_t>(len);
  return m;
}

void buildCodes(const std::uint8_t* lengths, int n, std::uint16_t* codes) {
  int count[17] = {};
  for (int i = 0; i < n; ++i) ++count[lengths[i]];
  count[0] = 0;
  std::uint32_t next[18];
  std::uint32_t code = 0;
  for (int len = 1; len <= 16; ++len) {
    next[len] = code;
    code = (code + count[len]) << 1;
  }
  for (int i = 0; i < n; ++i) codes[i] = lengths[i] ? static_cast<std::uint16_t>(next[lengths[i]]++) : 0;
}

}  // namespace lzh::detail
