#pragma once
// Code lengths and canonical codes for the encoder's block tables.
#include <cstdint>

namespace lzh::detail {

// Lengths (at most maxBits) of a Huffman code for freq[0..n); unused symbols get 0. With one
// used symbol that symbol gets length 0 too: the block writes it in the single-symbol form.
// Returns the number of used symbols. n is at most kCharCodes, the largest alphabet.
int buildCodeLengths(const std::uint32_t* freq, int n, int maxBits, std::uint8_t* lengths);

// Canonical codes in the order the decoder assigns them (by length, then symbol).
void buildCodes(const std::uint8_t* lengths, int n, std::uint16_t* codes);

}  // namespace lzh::detail
