/*
 * Produces two kinds of benchmark data, invented prose and joined-up executables, each cut to
 * exactly the size asked for. The prose comes from a seeded generator, while the binaries depend
 * on what the machine has installed, so results on them compare only between machines with the
 * same files.
 */
#include "corpus.h"

#include <algorithm>
#include <cmath>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <sys/stat.h>

namespace lzhbench {

std::vector<std::uint8_t> makeText(std::size_t size, std::uint32_t seed) {
  std::mt19937 rng(seed);
  static const char* kOnsets[] = {"", "b", "c", "d", "f", "g", "h", "l", "m", "n", "p", "r", "s", "t", "w",
                                  "st", "th", "ch", "sh", "pr", "tr", "gr", "cl", "fl", "wh"};
  static const char* kVowels[] = {"a", "e", "i", "o", "u", "ea", "ou", "io", "ai", "ee"};
  static const char* kCodas[] = {"", "", "n", "r", "s", "t", "l", "d", "nd", "ng", "st", "rt", "ck", "m"};
  // Takes the array by reference, because sizeof on a decayed pointer would give the wrong count.
  auto pick = [&](auto& arr) { return arr[rng() % (sizeof(arr) / sizeof(arr[0]))]; };
  std::vector<std::string> vocab;
  for (int i = 0; i < 6000; ++i) {
    // Words from index 501 on get an extra syllable, so the frequent ones tend to be shorter, as
    // in real language.
    int syllables = 1 + static_cast<int>(rng() % 3) + (i > 500 ? 1 : 0);
    std::string w;
    for (int s = 0; s < syllables; ++s) w += std::string(pick(kOnsets)) + pick(kVowels) + pick(kCodas);
    vocab.push_back(w);
  }
  // Zipf weights, sampled by inverse transform over the cumulative sum.
  std::vector<double> cum(vocab.size());
  double total = 0;
  // The sums start 1, 1.5, 1.83, so a draw of 1.2 picks the second word.
  for (std::size_t i = 0; i < vocab.size(); ++i) cum[i] = (total += 1.0 / (i + 1.0));
  std::uniform_real_distribution<double> u(0, total);
  std::vector<std::uint8_t> out;
  out.reserve(size + 128);
  std::size_t col = 0;
  bool capital = true;
  while (out.size() < size) {
    std::size_t i = std::lower_bound(cum.begin(), cum.end(), u(rng)) - cum.begin();
    std::string w = vocab[std::min(i, vocab.size() - 1)];
    // Works because every word starts with a lower-case letter: onsets may be empty, but vowels
    // are not.
    if (capital) w[0] = static_cast<char>(w[0] - 'a' + 'A');
    capital = false;
    std::uint32_t r = rng() % 100;
    if (r < 6) {
      w += ".";
      capital = true;
    } else if (r < 11) {
      w += ",";
    }
    if (col + w.size() > 72) {
      out.push_back('\n');
      col = 0;
      if (capital && rng() % 6 == 0) out.push_back('\n');
    } else if (col) {
      out.push_back(' ');
      ++col;
    }
    out.insert(out.end(), w.begin(), w.end());
    col += w.size();
  }
  // The last word may run past the size; cut it off.
  out.resize(size);
  return out;
}

namespace {
void collect(const std::string& dir, std::vector<std::string>* files) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string path = dir + "/" + name;
    struct stat st;
    // lstat does not follow symbolic links, so a library is not collected again under its link
    // names. Subfolders are not entered.
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 4096) files->push_back(path);
  }
  closedir(d);
}
}  // namespace

std::vector<std::uint8_t> makeBinaries(std::size_t size) {
  std::vector<std::string> files;
  collect("/usr/bin", &files);
  collect("/usr/lib/x86_64-linux-gnu", &files);
  // readdir promises no order; sorting makes the choice of files repeatable.
  std::sort(files.begin(), files.end());
  std::vector<std::uint8_t> out;
  for (const std::string& f : files) {
    if (out.size() >= size) break;
    std::ifstream in(f, std::ios::binary);
    std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The size test comes first so that the index reads are valid; an unreadable file gives an
    // empty buffer and is skipped too.
    if (b.size() < 4 || b[0] != 0x7F || b[1] != 'E') continue;  // executables only
    // At most 2 MiB from each file, so that one huge program does not fill the corpus.
    out.insert(out.end(), b.begin(), b.begin() + std::min(b.size(), std::size_t(2) << 20));
  }
  std::mt19937 rng(5);
  // Fills up when the folders hold too little, with five-byte records: a byte from 0xE8 to 0xEB,
  // then a little-endian value that grows with the position. In an empty buffer the first value is
  // 3, as the size is already 1.
  while (out.size() < size) {
    out.push_back(static_cast<std::uint8_t>(0xE8 + rng() % 4));
    std::uint32_t v = static_cast<std::uint32_t>(out.size() * 3) & 0xFFFF;
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
  }
  out.resize(size);
  return out;
}

}  // namespace lzhbench
