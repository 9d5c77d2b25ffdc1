/*
 * Generates reproducible bytes for the codec tests: plain noise, word text broken into lines, and
 * structured binary records. Each generator seeds its own mt19937, so the same size and seed give
 * the same bytes on every call and no state is shared between them. The text and binary generators
 * append whole items until the size is reached and then cut the result to exactly n bytes.
 */
#include <random>
#include <string>

#include "test_support.h"

namespace lzhtest {

Bytes randomBytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

Bytes textBytes(std::size_t n, std::uint32_t seed) {
  static const char* kWords[] = {"the", "of", "and", "to", "in", "archive", "file", "folder", "is", "that",
                                 "for", "it", "with", "as", "was", "on", "compression", "be", "at", "by",
                                 "this", "had", "not", "are", "but", "from", "or", "have", "an", "they",
                                 "which", "one", "you", "were", "her", "all", "she", "there", "would",
                                 "their", "we", "him", "been", "has", "when", "who", "will", "more", "no",
                                 "if", "out", "so", "said", "what", "up", "its", "about", "into", "than",
                                 "them", "can", "only", "other", "new", "some", "could", "time", "these",
                                 "two", "may", "then", "do", "first", "any", "my", "now", "such", "like"};
  constexpr std::size_t kCount = sizeof(kWords) / sizeof(kWords[0]);
  std::mt19937 rng(seed);
  Bytes b;
  // The longest word has 11 letters, and a full stop and a separator may follow, so the last round
  // stays within the 16 spare bytes.
  b.reserve(n + 16);
  std::size_t line = 0;
  while (b.size() < n) {
    // Zipf-like choice: small indices far more often.
    std::size_t r = rng() % kCount;
    // Squaring pulls the index to the front: of 78 words, r = 0 to 8 all give word 0, r = 39 gives
    // 19 and r = 77 gives 76.
    std::size_t w = (r * r) / kCount;
    for (const char* p = kWords[w]; *p; ++p) b.push_back(static_cast<std::uint8_t>(*p));
    line += std::char_traits<char>::length(kWords[w]) + 1;
    if (rng() % 17 == 0) {
      b.push_back('.');
    }
    // The limit is drawn anew after each word, from 60 to 74, so line lengths vary.
    if (line > 60 + rng() % 15) {
      b.push_back('\n');
      line = 0;
    } else {
      b.push_back(' ');
    }
  }
  b.resize(n);
  return b;
}

Bytes binaryBytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b;
  b.reserve(n + 64);
  std::uint32_t addr = 0x401000;
  while (b.size() < n) {
    switch (rng() % 4) {
      case 0: {  // an "instruction" with a little-endian address
        b.push_back(static_cast<std::uint8_t>(0xE8 + rng() % 3));
        // Steps of at most 63 leave the upper address bytes mostly equal from record to record,
        // which gives the codec near repeats.
        addr += rng() % 64;
        for (int k = 0; k < 4; ++k) b.push_back(static_cast<std::uint8_t>(addr >> (8 * k)));
        break;
      }
      case 1: {  // small integers
        for (int k = 0; k < 8; ++k) b.push_back(static_cast<std::uint8_t>(rng() % 8));
        break;
      }
      case 2: {  // a repeat from recent history
        // With 300 bytes or fewer this case appends nothing, and the loop simply draws again.
        if (b.size() > 300) {
          // The second modulo keeps the start inside the buffer: at size 500 a distance of 1234
          // becomes 234, so from is 265.
          std::size_t from = b.size() - 1 - rng() % 2000 % b.size();
          std::size_t len = 4 + rng() % 40;
          // When len is larger than the distance back, the loop reads bytes it has just appended,
          // so a short run repeats itself.
          for (std::size_t k = 0; k < len; ++k) b.push_back(b[from + k]);
        }
        break;
      }
      default:
        b.push_back(static_cast<std::uint8_t>(rng()));
        b.push_back(0);
    }
  }
  b.resize(n);
  return b;
}

}  // namespace lzhtest
