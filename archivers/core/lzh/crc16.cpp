/*
 * Computes the CRC-16 of a buffer with lookup tables built on the first call, sixteen bytes per
 * step and the rest one by one. The result can be passed back in to continue over further data.
 */
#include "archivers/core/lzh/codec.h"

namespace lzh {
namespace {

struct Crc16Tables {
  // Slicing by sixteen: sixteen bytes per step keeps the CRC off the decoder's critical path.
  std::uint16_t t[16][256];
  Crc16Tables() {
    for (unsigned i = 0; i < 256; ++i) {
      unsigned c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xA001u : c >> 1;
      t[0][i] = static_cast<std::uint16_t>(c);
    }
    // t[s][i] is the CRC of byte i followed by s zero bytes, so the first byte of a step uses
    // t[15] and the last t[0].
    for (unsigned i = 0; i < 256; ++i)
      for (int s = 1; s < 16; ++s) t[s][i] = static_cast<std::uint16_t>((t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF]);
  }
};

const Crc16Tables& tables() {
  static const Crc16Tables instance;
  return instance;
}

}  // namespace

std::uint16_t crc16(std::uint16_t crc, const std::uint8_t* data, std::size_t n) {
  const Crc16Tables& tb = tables();
  unsigned c = crc;
  while (n >= 16) {
    // The running CRC has 16 bits, so it only mixes with the first two bytes.
    c ^= static_cast<unsigned>(data[0]) | (static_cast<unsigned>(data[1]) << 8);
    c = tb.t[15][c & 0xFF] ^ tb.t[14][c >> 8] ^ tb.t[13][data[2]] ^ tb.t[12][data[3]] ^ tb.t[11][data[4]] ^
        tb.t[10][data[5]] ^ tb.t[9][data[6]] ^ tb.t[8][data[7]] ^ tb.t[7][data[8]] ^ tb.t[6][data[9]] ^
        tb.t[5][data[10]] ^ tb.t[4][data[11]] ^ tb.t[3][data[12]] ^ tb.t[2][data[13]] ^ tb.t[1][data[14]] ^
        tb.t[0][data[15]];
    data += 16;
    n -= 16;
  }
  while (n--) c = (c >> 8) ^ tb.t[0][(c ^ *data++) & 0xFF];
  return static_cast<std::uint16_t>(c);
}

}  // namespace lzh
