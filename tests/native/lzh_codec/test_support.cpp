#include "test_support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <unistd.h>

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
  b.reserve(n + 16);
  std::size_t line = 0;
  while (b.size() < n) {
    // Zipf-like choice: small indices far more often.
    std::size_t r = rng() % kCount;
    std::size_t w = (r * r) / kCount;
    for (const char* p = kWords[w]; *p; ++p) b.push_back(static_cast<std::uint8_t>(*p));
    line += std::char_traits<char>::length(kWords[w]) + 1;
    if (rng() % 17 == 0) {
      b.push_back('.');
    }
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
        addr += rng() % 64;
        for (int k = 0; k < 4; ++k) b.push_back(static_cast<std::uint8_t>(addr >> (8 * k)));
        break;
      }
      case 1: {  // small integers
        for (int k = 0; k < 8; ++k) b.push_back(static_cast<std::uint8_t>(rng() % 8));
        break;
      }
      case 2: {  // a repeat from recent history
        if (b.size() > 300) {
          std::size_t from = b.size() - 1 - rng() % 2000 % b.size();
          std::size_t len = 4 + rng() % 40;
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

namespace {
std::uint32_t le(const Bytes& b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int k = n - 1; k >= 0; --k) v = (v << 8) | b[at + k];
  return v;
}
}  // namespace

bool firstMember(const Bytes& a, Member* m) {
  if (a.size() < 24) return false;
  int level = a[20];
  m->method.assign(a.begin() + 2, a.begin() + 7);
  std::uint64_t packed = le(a, 7, 4);
  m->originalSize = le(a, 11, 4);
  std::size_t data = 0;
  if (level == 0 || level == 1) {
    std::size_t base = std::size_t(a[0]) + 2;
    std::size_t nameLen = a[21];
    if (22 + nameLen + 2 > a.size()) return false;
    m->crc = static_cast<std::uint16_t>(le(a, 22 + nameLen, 2));
    data = base;
    if (level == 1) {
      std::size_t next = le(a, base - 2, 2);
      while (next) {
        if (data + next > a.size() || next < 2) return false;
        data += next;
        packed -= next;
        next = le(a, data - 2, 2);
      }
    }
  } else if (level == 2) {
    data = le(a, 0, 2);
    m->crc = static_cast<std::uint16_t>(le(a, 21, 2));
  } else {
    return false;
  }
  if (data + packed > a.size()) return false;
  m->packed.assign(a.begin() + data, a.begin() + data + packed);
  return true;
}

Bytes readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const Bytes& data) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

int run(const std::string& command) { return std::system(command.c_str()); }

std::string tempDir() {
  char tmpl[] = "/tmp/lzh_codec_test_XXXXXX";
  const char* d = mkdtemp(tmpl);
  return d ? d : "/tmp";
}

}  // namespace lzhtest
