// Writes the benchmark corpus into a folder: text.txt and bin.dat (N MiB each) and tree/,
// a few thousand small files in nested folders.
//   lzh_bench_corpus DIR [MiB] [files]
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "corpus.h"

namespace {
void save(const std::string& path, const std::uint8_t* data, std::size_t n) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(n));
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: lzh_bench_corpus DIR [MiB] [files]\n");
    return 2;
  }
  std::string dir = argv[1];
  std::size_t mib = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 16;
  int files = argc > 3 ? std::atoi(argv[3]) : 3000;
  mkdir(dir.c_str(), 0755);
  std::vector<std::uint8_t> text = lzhbench::makeText(mib << 20, 1);
  save(dir + "/text.txt", text.data(), text.size());
  std::vector<std::uint8_t> bin = lzhbench::makeBinaries(mib << 20);
  save(dir + "/bin.dat", bin.data(), bin.size());
  // Small files: slices of text and binaries, 50 bytes to 8 KiB, 40 per folder, two levels.
  std::mt19937 rng(3);
  std::string tree = dir + "/tree";
  mkdir(tree.c_str(), 0755);
  for (int i = 0; i < files; ++i) {
    std::string sub = tree + "/d" + std::to_string(i / 400);
    mkdir(sub.c_str(), 0755);
    sub += "/e" + std::to_string(i / 40 % 10);
    mkdir(sub.c_str(), 0755);
    std::size_t len = 50 + rng() % 8000;
    const std::vector<std::uint8_t>& src = (i % 3 == 2) ? bin : text;
    std::size_t at = rng() % (src.size() - len);
    save(sub + "/f" + std::to_string(i) + ((i % 3 == 2) ? ".bin" : ".txt"), src.data() + at, len);
  }
  return 0;
}
