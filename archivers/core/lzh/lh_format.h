#pragma once
// The constants of the static-Huffman LZH methods (-lh4- to -lh7-).
namespace lzh::detail {

constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 256;
constexpr int kCharCodes = 256 + kMaxMatch - kMinMatch + 1;  // 510 literal/length symbols
constexpr int kCharCountBits = 9;
constexpr int kTempCodes = 19;                               // code-length codes for the char table
constexpr int kTempCountBits = 5;
constexpr int kMaxPositionCodes = 17;                        // enough for a 64 KiB window
constexpr int kMaxBlockSymbols = 0xFFFF;

struct LhParams {
  int dictBits;       // nominal window: 1 << dictBits
  int positionCodes;  // position codes of the nominal window
  int positionBits;   // width of the position table's count field
};

constexpr LhParams kLh4{12, 14, 4};
constexpr LhParams kLh5{13, 14, 4};
constexpr LhParams kLh6{15, 16, 5};
constexpr LhParams kLh7{16, 17, 5};

}  // namespace lzh::detail
