#pragma once
// Huffman decoding tables of the inflater, kept apart so that tests can build them directly.
//
// One 32-bit entry per table slot:
//   bits 0-7    code length to drop from the bit buffer (a subtable link: unused)
//   bits 8-12   extra bits that follow (a subtable link: the subtable's index bits)
//   bit 13      special: end of block (value 0) or an invalid code (value 1)
//   bit 14      subtable link (value = where the subtable starts)
//   bit 15      literal byte (value = the byte)
//   bits 16-31  value: literal, length or distance base, code-length symbol, subtable start
// Codes up to the root bits resolve in one look-up; longer ones go through one subtable whose
// entries hold the full code length.
#include <cstddef>
#include <cstdint>

namespace zip {
namespace inflate_detail {

constexpr unsigned kLitBits = 10;  // more would cost small entries more in table building than it saves
constexpr unsigned kDistBits = 8;
constexpr unsigned kCodeLenBits = 7;
// Root table plus, at worst, one full subtable per long code.
constexpr std::size_t kLitTableSize = (std::size_t{1} << kLitBits) + 288 * (std::size_t{1} << (15 - kLitBits));
constexpr std::size_t kDistTableSize = (std::size_t{1} << kDistBits) + 32 * (std::size_t{1} << (15 - kDistBits));
constexpr std::size_t kMaxLength = 258;
constexpr std::size_t kMaxLength64 = 65538;

constexpr std::uint32_t kSpecialFlag = 1u << 13;
constexpr std::uint32_t kSubFlag = 1u << 14;
constexpr std::uint32_t kLiteralFlag = 1u << 15;
constexpr unsigned kEndOfBlock = 0;
constexpr unsigned kInvalidCode = 1;

inline unsigned entryLength(std::uint32_t e) { return e & 0xFF; }
inline unsigned entryExtra(std::uint32_t e) { return (e >> 8) & 0x1F; }
inline unsigned entryValue(std::uint32_t e) { return e >> 16; }

inline std::uint32_t lookup(const std::uint32_t* table, unsigned rootBits, std::uint64_t bits) {
  std::uint32_t e = table[bits & ((std::uint64_t{1} << rootBits) - 1)];
  if (e & kSubFlag)
    e = table[entryValue(e) + ((bits >> rootBits) & ((std::uint64_t{1} << entryExtra(e)) - 1))];
  return e;
}

enum class TableKind { codeLengths, literals, distances };

// Builds the table for code lengths lens[0..n). Refuses over-subscribed codes, and incomplete ones
// except a lone one-bit code of literals or distances (and all-zero distances), as deflate allows.
bool buildTable(const std::uint8_t* lens, unsigned n, TableKind kind, bool deflate64, std::uint32_t* table,
                std::size_t capacity, unsigned rootBits);

struct HuffmanTables {
  std::uint32_t lit[kLitTableSize];
  std::uint32_t dist[kDistTableSize];
};

// The fixed codes, built once per process (and per variant) on first use.
const HuffmanTables& fixedTables(bool deflate64);

}  // namespace inflate_detail
}  // namespace zip
