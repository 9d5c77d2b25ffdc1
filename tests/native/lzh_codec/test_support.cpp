/*
 * Finds the packed bytes of an archive's first member straight from the raw header, and gives the
 * tests file access, a shell call and a temporary folder. The header reader works on a byte vector
 * already in memory, such as one from readFile. It picks the layout by the level byte and checks
 * that the packed range fits before copying it.
 */
#include "test_support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace lzhtest {

namespace {
// Goes from the highest byte down, so 34 12 gives 0x1234. The caller keeps at + n within the data.
std::uint32_t le(const Bytes& b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int k = n - 1; k >= 0; --k) v = (v << 8) | b[at + k];
  return v;
}
}  // namespace

// On false some fields of m may already be set, so use it only after true.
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
      // In level 1 the last two bytes of each header give the size of the next one, and zero ends
      // the chain.
      std::size_t next = le(a, base - 2, 2);
      while (next) {
        if (data + next > a.size() || next < 2) return false;
        data += next;
        // The level 1 size field counts the extended headers too: 100 with one header of 5 leaves
        // 95 packed bytes.
        packed -= next;
        next = le(a, data - 2, 2);
      }
    }
  } else if (level == 2) {
    // Level 2 stores the size of the whole header in its first two bytes, so that is also where
    // the data begins.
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
  // mkdtemp replaces the X characters in place, so this must be a writable array.
  char tmpl[] = "/tmp/lzh_codec_test_XXXXXX";
  const char* d = mkdtemp(tmpl);
  return d ? d : "/tmp";
}

}  // namespace lzhtest
