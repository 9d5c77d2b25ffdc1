#pragma once
// The CRC of a concatenation from the CRCs of its parts: a reflected CRC register run over n
// zero bytes is linear in the register, so the shift is a GF(2) matrix raised to the 8n-th
// power by squaring (log n steps). The pre- and post-inversion of CRC-32 cancel out, so the
// same rule holds for it: crc(A B) = shift(crc(A), |B|) ^ crc(B).
#include <cstdint>

namespace archivers {

namespace crc_detail {

// m is a Width x Width matrix over GF(2), column k = the image of bit k.
template <int Width>
std::uint32_t times(const std::uint32_t* m, std::uint32_t v) {
  std::uint32_t r = 0;
  for (int k = 0; v; ++k, v >>= 1)
    if (v & 1) r ^= m[k];
  return r;
}

template <int Width>
void square(std::uint32_t* dst, const std::uint32_t* m) {
  for (int k = 0; k < Width; ++k) dst[k] = times<Width>(m, m[k]);
}

}  // namespace crc_detail

// The register `crc` of a reflected CRC with polynomial `poly`, after `bytes` zero bytes.
template <int Width>
std::uint32_t crcShift(std::uint32_t crc, std::uint32_t poly, std::uint64_t bytes) {
  std::uint32_t a[Width], b[Width];
  // One zero bit: shift right, folding the polynomial in for a set low bit.
  a[0] = poly;
  for (int k = 1; k < Width; ++k) a[k] = std::uint32_t{1} << (k - 1);
  // Eight bits, one byte.
  crc_detail::square<Width>(b, a);
  crc_detail::square<Width>(a, b);
  crc_detail::square<Width>(b, a);
  std::uint32_t* cur = b;  // the shift by 2^i bytes
  std::uint32_t* spare = a;
  while (bytes) {
    if (bytes & 1) crc = crc_detail::times<Width>(cur, crc);
    bytes >>= 1;
    if (!bytes) break;
    crc_detail::square<Width>(spare, cur);
    std::uint32_t* t = cur;
    cur = spare;
    spare = t;
  }
  return crc;
}

// The CRC-16 (polynomial 0xA001 reflected, no inversion) of A then B.
inline std::uint16_t crc16Combine(std::uint16_t crcA, std::uint16_t crcB, std::uint64_t lengthB) {
  return static_cast<std::uint16_t>(crcShift<16>(crcA, 0xA001u, lengthB) ^ crcB);
}

// The ZIP CRC-32 (polynomial 0xEDB88320 reflected, inverted before and after) of A then B.
inline std::uint32_t crc32Combine(std::uint32_t crcA, std::uint32_t crcB, std::uint64_t lengthB) {
  return crcShift<32>(crcA, 0xEDB88320u, lengthB) ^ crcB;
}

}  // namespace archivers
