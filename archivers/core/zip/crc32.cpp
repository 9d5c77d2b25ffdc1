// CRC-32, reflected polynomial 0xEDB88320. On x86-64 with carry-less multiply, long inputs are folded
// 64 bytes at a time (the CRC is linear, so a block can be moved forward by multiplying it with
// x^distance mod P); the folded 16 bytes and the tail go through the tables. Elsewhere, slicing by 16:
// sixteen independent table look-ups per 16 input bytes.
#include <array>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KELDORA_CRC_CLMUL 1
#endif

#include "archivers/core/zip/decoders.h"

namespace zip {
namespace {

using Tables = std::array<std::array<std::uint32_t, 256>, 16>;

Tables makeTables() {
  Tables t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    t[0][i] = c;
  }
  for (std::uint32_t i = 0; i < 256; ++i)
    for (int s = 1; s < 16; ++s) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
  return t;
}

const Tables& tables() {
  static const Tables t = makeTables();
  return t;
}

inline std::uint32_t load32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;  // little-endian hosts only (x86-64 both natively and under mingw)
}


// The register itself, without the inversions before and after.
std::uint32_t updateTables(std::uint32_t c, const std::uint8_t* data, std::size_t n) {
  const Tables& t = tables();
  while (n >= 16) {
    std::uint32_t a = load32(data) ^ c, b = load32(data + 4), d = load32(data + 8), e = load32(data + 12);
    c = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^
        t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^
        t[7][d & 0xFF] ^ t[6][(d >> 8) & 0xFF] ^ t[5][(d >> 16) & 0xFF] ^ t[4][d >> 24] ^
        t[3][e & 0xFF] ^ t[2][(e >> 8) & 0xFF] ^ t[1][(e >> 16) & 0xFF] ^ t[0][e >> 24];
    data += 16;
    n -= 16;
  }
  while (n--) c = (c >> 8) ^ t[0][(c ^ *data++) & 0xFF];
  return c;
}

#ifdef KELDORA_CRC_CLMUL
// x^e mod P as a 64-bit lane in the reflected order the multiplier sees: the coefficient of x^j at
// bit 63 - j. The exponent is one short of the fold distance because a carry-less product of two
// reflected lanes comes out multiplied by x.
std::uint64_t foldConstant(unsigned e) {
  std::uint64_t r = 1;
  for (unsigned i = 0; i < e; ++i) {
    r <<= 1;
    if (r >> 32) r ^= 0x104C11DB7ull;
  }
  std::uint64_t lane = 0;
  for (unsigned j = 0; j < 32; ++j)
    if ((r >> j) & 1) lane |= std::uint64_t{1} << (63 - j);
  return lane;
}

struct FoldConstants {
  std::uint64_t by4[2], by1[2];
  FoldConstants() {
    // The low lane holds the older (higher-degree) half of a block, hence the extra 64.
    by4[0] = foldConstant(512 + 64 - 1);
    by4[1] = foldConstant(512 - 1);
    by1[0] = foldConstant(128 + 64 - 1);
    by1[1] = foldConstant(128 - 1);
  }
};

const FoldConstants& foldConstants() {
  static const FoldConstants k;
  return k;
}

__attribute__((target("pclmul,sse2"))) inline __m128i fold(__m128i x, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

__attribute__((target("pclmul,sse2"))) std::uint32_t updateClmul(std::uint32_t c, const std::uint8_t* p,
                                                                std::size_t n) {
  const FoldConstants& fk = foldConstants();
  const __m128i k4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(fk.by4));
  const __m128i k1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(fk.by1));
  auto load = [](const std::uint8_t* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
  // The register enters as the first four message bytes xored with it.
  __m128i x0 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(c)));
  __m128i x1 = load(p + 16), x2 = load(p + 32), x3 = load(p + 48);
  p += 64;
  n -= 64;
  while (n >= 64) {
    x0 = _mm_xor_si128(fold(x0, k4), load(p));
    x1 = _mm_xor_si128(fold(x1, k4), load(p + 16));
    x2 = _mm_xor_si128(fold(x2, k4), load(p + 32));
    x3 = _mm_xor_si128(fold(x3, k4), load(p + 48));
    p += 64;
    n -= 64;
  }
  __m128i x = _mm_xor_si128(fold(x0, k1), x1);
  x = _mm_xor_si128(fold(x, k1), x2);
  x = _mm_xor_si128(fold(x, k1), x3);
  while (n >= 16) {
    x = _mm_xor_si128(fold(x, k1), load(p));
    p += 16;
    n -= 16;
  }
  std::uint8_t rest[16];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(rest), x);
  return updateTables(updateTables(0, rest, 16), p, n);
}

bool haveClmul() {
  static const bool yes = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
  return yes;
}
#endif

}  // namespace

std::uint32_t crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t n) {
#ifdef KELDORA_CRC_CLMUL
  if (n >= 256 && haveClmul()) return ~updateClmul(~crc, data, n);
#endif
  return ~updateTables(~crc, data, n);
}

}  // namespace zip
